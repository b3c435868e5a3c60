/*
 * Checks the remote-string action on its two paths: a recent pair of text and time entries in the
 * local store answers without any service call, and otherwise the text is fetched, stored and
 * logged in quotes. The entries are named after the remote key alone, so the last test lets an
 * action of another type read what this one has saved.
 */
#include "MyNimboScripts/PM_Nimbo_GetRemoteString.h"

#include "Scripts/MyNimboScripts/NimboFixture.h"
#include "MyNimboScripts/PM_Nimbo_GetRemoteBool.h"

namespace {

class GetRemoteString : public NimboFixture {
 protected:
  PM_Nimbo_GetRemoteString& Action(const char* key = "motd") {
    auto& a = Add<PM_Nimbo_GetRemoteString>("PM_Nimbo_GetRemoteString");
    a.keyName.SetFixed(key);
    a.storeValue.Bind(Var("text"));
    a.successEvent = fsm::FsmEvent("OK");
    a.failEvent = fsm::FsmEvent("FAIL");
    return a;
  }
};

TEST_F(GetRemoteString, CacheHitWritesTheTextEntryUnchanged) {
  store->SetString("NimboCache_Value_motd", "  Hello, world ");
  // Half an hour is within the default lifetime, so the entry is used and Calls() must stay empty.
  // In the expected line the text's own spaces add to those of the format: one and two before
  // Hello, one and one after world.
  store->SetString("NimboCache_Time_motd", HoursAgo(0.5));
  auto& a = Action();
  Go();
  EXPECT_EQ(Var("text").value.s, "  Hello, world ");
  EXPECT_EQ(Lines(), std::vector<std::string>{"[Nimbo PM] Loaded cached string 'motd' =   Hello, world  (0.5h old)"});
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(a.Finished());
  EXPECT_EQ(StateName(), "Done");
}

struct StoredCase {
  const char* remote;
  const char* line;
  friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << '"' << c.remote << '"'; }
};
// The parameter sits in a derived fixture, so the plain tests on the base fixture run without one.
class GetRemoteStringStored : public GetRemoteString, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(GetRemoteStringStored, FetchedTextIsStoredAndLoggedBetweenQuotes) {
  analytics->SetRemoteValue("motd", GetParam().remote);
  // A different starting text lets the empty case show that an empty string was really written.
  Var("text").value.s = "before";
  Action();
  Go();
  EXPECT_EQ(Var("text").value.s, GetParam().remote);
  EXPECT_EQ(Lines(), std::vector<std::string>{GetParam().line});
  // An empty text must still make an entry. HasKey and the fallback "absent" tell a stored empty
  // string from a missing one.
  ASSERT_TRUE(store->HasKey("NimboCache_Value_motd"));
  EXPECT_EQ(store->GetString("NimboCache_Value_motd", "absent"), GetParam().remote);
  EXPECT_EQ(store->GetString("NimboCache_Time_motd"), TimeText(NOW));
  EXPECT_EQ(Outcomes(), std::vector<std::string>{"OK"});
}

// Test names may hold only letters, digits and underscores, so the name comes from whether the
// text is empty, not from the text.
INSTANTIATE_TEST_SUITE_P(Texts, GetRemoteStringStored,
                         ::testing::Values(StoredCase{"Summer sale", "[Nimbo PM] Key 'motd' = \"Summer sale\" (saved to cache)"},
                                           StoredCase{"", "[Nimbo PM] Key 'motd' = \"\" (saved to cache)"}),
                         [](const auto& info) { return info.param.remote[0] ? std::string("Text") : std::string("EmptyText"); });

TEST_F(GetRemoteString, TrueFalseAndTextActionsShareTheEntriesOfOneKey) {
  analytics->SetRemoteValue("shared", "true");
  auto& text = Action("shared");
  // Placed in the Done state, this action enters only after the text action's success event has
  // moved the machine there, when the entries already exist.
  auto& flag = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool", *done);
  flag.keyName.SetFixed("shared");
  flag.storeValue.Bind(Var("flag"));
  // Starting from true makes the expected false a proof that the action wrote its result.
  Var("flag").value.b = true;
  Go();  // the text action fetches, then Done's true/false action hits the text entry
  EXPECT_EQ(text.Finished(), true);
  EXPECT_EQ(store->GetString("NimboCache_Value_shared"), "true");
  EXPECT_FALSE(Var("flag").value.b);  // a text entry does not read as the integer 1
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[Nimbo PM] Key 'shared' = \"true\" (saved to cache)",
                                               "[Nimbo PM] Loaded cached 'shared' = False (0.0h old)"}));
}

}  // namespace
