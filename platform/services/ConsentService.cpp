/*
 * Turns a consent status into fixed text; a value outside the enumeration falls past the switch
 * and reads as "Undetermined".
 */
#include "ConsentService.h"

namespace services {

const char* ConsentStatusName(ConsentStatus status) {
  switch (status) {
    case ConsentStatus::Undetermined: return "Undetermined";
    case ConsentStatus::NotRequired: return "NotRequired";
    case ConsentStatus::Required: return "Required";
    case ConsentStatus::Obtained: return "Obtained";
  }
  return "Undetermined";
}

}  // namespace services
