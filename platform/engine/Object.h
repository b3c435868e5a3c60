// Engine objects, references to them and the engine's null-reference error.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

class World;

// Raised when an absent or destroyed engine object is used, as the engine does.
class NullReferenceException : public std::runtime_error {
 public:
  explicit NullReferenceException(const std::string& what)
      : std::runtime_error("NullReferenceException: " + what) {}
};

// Base of everything the engine owns: scene objects, components, materials, meshes, images.
// The world keeps the storage until it is torn down; Destroy only marks the object and frees
// what it holds, so a stale reference is detected rather than dangling.
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  const std::string& Name() const { return name_; }
  // A scene object or asset is found by its new name from now on.
  void SetName(std::string name);
  bool IsDestroyed() const { return destroyed_; }

 protected:
  // Releases heavy resources when the object is destroyed.
  virtual void OnDestroyed() {}

  // The world that finds this object by name: set for scene objects and assets.
  World* world_ = nullptr;

 private:
  friend class World;
  std::string name_;
  bool destroyed_ = false;
};

// A reference to an engine object that may be unassigned or destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : p_(p) {}
  Ref(T& p) : p_(&p) {}
  template <class U>
  Ref(const Ref<U>& other) : p_(other.Raw()) {}

  // Assigned and not destroyed: the engine's presence test.
  bool Present() const { return p_ != nullptr && !p_->IsDestroyed(); }
  explicit operator bool() const { return Present(); }

  T& Get() const {
    if (!Present()) throw NullReferenceException(p_ ? "the object has been destroyed" : "the reference is not set");
    return *p_;
  }
  T* operator->() const { return &Get(); }
  T& operator*() const { return Get(); }
  T* Raw() const { return p_; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace engine
