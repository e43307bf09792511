// The generic state machine: registration by exact class, the order of exit and entry, changes asked
// for by states, removal and clearing, and failing hooks.
#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "state/StateMachine.h"
#include "util/Exceptions.h"

namespace {

using namespace DarozEzud;

// Declared ahead because the states name Hero as their owner type while Hero holds a machine of
// those states. The hook bodies that use Hero's members come after its full definition.
struct Hero;

// Writes every hook call into the owner's journal as "<state>.<hook>", with the machine's current
// state at that moment where it matters.
class JournalState : public BaseState<Hero> {
 public:
  explicit JournalState(std::string name) : _name(std::move(name)) {}
  void OnEnter() override;
  void Update() override;
  void OnExit() override;
  void Dispose() override;

 protected:
  std::string _name;
};

struct Hero {
  std::vector<std::string> journal;
  // The machine gets the hero's own address, and its states see it as Owner, so a hero must stay
  // in place while its machine is used. The journal is declared first and therefore outlives the
  // machine during destruction.
  StateMachine<Hero> machine{this};
  std::string CurrentName() const;
};

struct Idle : JournalState {
  Idle() : JournalState("Idle") {}
};
struct Walk : JournalState {
  Walk() : JournalState("Walk") {}
};
// Derives from Walk to tell the two lookups apart: Change goes by exact class, IsCurrentState also
// accepts a base class. The name is assigned in the body because Walk's constructor takes none.
struct Sprint : Walk {
  Sprint() { _name = "Sprint"; }
};
// Lands on its own in the first update after it was entered.
struct Jump : JournalState {
  Jump() : JournalState("Jump") {}
  void Update() override {
    JournalState::Update();
    // Requested after the journal line, so "Jump.Update" comes before the exit and entry that this
    // change causes.
    Change<Idle>();
  }
};
struct Stuck : JournalState {
  Stuck() : JournalState("Stuck") {}
  // Throws without writing to the journal, so the last line stays the one from OnEnter.
  void OnExit() override { throw InvalidOperationException("cannot leave"); }
};
struct Locked : JournalState {
  Locked() : JournalState("Locked") {}
  void OnEnter() override { throw InvalidOperationException("cannot enter"); }
};

// Sprint is asked for before Walk because IsCurrentState<Walk>() is also true for a Sprint; in the
// other order a sprinting hero would be reported as "Walk". Classes without a line here, such as
// Stuck, give "other".
std::string Hero::CurrentName() const {
  if (!machine.CurrentState()) return "none";
  if (machine.IsCurrentState<Sprint>()) return "Sprint";
  if (machine.IsCurrentState<Walk>()) return "Walk";
  if (machine.IsCurrentState<Idle>()) return "Idle";
  if (machine.IsCurrentState<Jump>()) return "Jump";
  return "other";
}

// A state without an owner (added after Clear) has no journal to write to.
void JournalState::OnEnter() {
  // The name is taken while the hook runs, which is how the tests see that a state being entered
  // is not current yet: "Walk.OnEnter while Idle".
  if (Owner) Owner->journal.push_back(_name + ".OnEnter while " + Owner->CurrentName());
}
void JournalState::Update() {
  if (Owner) Owner->journal.push_back(_name + ".Update");
}
void JournalState::OnExit() {
  if (Owner) Owner->journal.push_back(_name + ".OnExit while " + Owner->CurrentName());
}
void JournalState::Dispose() {
  if (Owner) Owner->journal.push_back(_name + ".Dispose");
}

// Each test gets a new hero with four registered states and nothing current. The order of the Add
// calls matters: the test of Clear expects the states to be disposed in this order.
class StateMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hero.machine.Add<Idle>();
    hero.machine.Add<Walk>();
    hero.machine.Add<Sprint>();
    hero.machine.Add<Jump>();
  }
  Hero hero;
  // The references are bound to parts of hero, so hero has to be declared before them.
  StateMachine<Hero>& machine = hero.machine;
  std::vector<std::string>& journal = hero.journal;
};

TEST_F(StateMachineTest, ChangeExitsTheOldStateThenEntersTheNewOneBeforeItBecomesCurrent) {
  EXPECT_EQ(machine.CurrentState(), nullptr);
  // With no current state an update does nothing, so the journal expected below starts with Idle's
  // entry.
  machine.Update();
  machine.Change<Idle>();
  machine.Change<Walk>();
  machine.Update();
  EXPECT_EQ(journal, (std::vector<std::string>{"Idle.OnEnter while none", "Idle.OnExit while Idle",
                                               "Walk.OnEnter while Idle", "Walk.Update"}));
  EXPECT_TRUE(machine.IsCurrentState<Walk>());
  EXPECT_FALSE(machine.IsCurrentState<Sprint>());
  EXPECT_EQ(machine.CurrentState()->Owner, &hero);
}

TEST_F(StateMachineTest, ChangesThatDoNothing) {
  struct Case {
    const char* name;
    std::function<void(StateMachine<Hero>&)> change;
  };
  // Local to this test and never passed to Add, so the machine has no state under its key.
  struct Unregistered : JournalState {
    Unregistered() : JournalState("Unregistered") {}
  };
  const std::vector<Case> cases = {
      {"to the current state's class", [](StateMachine<Hero>& m) { m.Change<Walk>(); }},
      {"to a class never added", [](StateMachine<Hero>& m) { m.Change<Unregistered>(); }},
      {"to a base class of the current state, which has no key of its own",
       [](StateMachine<Hero>& m) { m.Change(std::type_index(typeid(JournalState))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A real change only in the first round. Afterwards Walk is still current and this call does
    // nothing, because each case must leave the state as it was. The journal is cleared after it,
    // so only the case's own call could write there.
    machine.Change<Walk>();
    BaseState<Hero>* before = machine.CurrentState();
    journal.clear();
    c.change(machine);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(machine.CurrentState(), before);
  }
}

TEST_F(StateMachineTest, StatesAreKeyedByTheirExactClass) {
  machine.Change<Sprint>();
  EXPECT_TRUE(machine.IsCurrentState<Sprint>());
  EXPECT_TRUE(machine.IsCurrentState<Walk>()) << "Sprint derives from Walk";
  EXPECT_TRUE(machine.IsCurrentState<BaseState<Hero>>());
  EXPECT_FALSE(machine.IsCurrentState<Idle>());
  // IsCurrentState<Walk>() is already true here, yet the change must happen: the check for
  // "already current" has to compare exact classes, or Sprint could not change to Walk.
  machine.Change<Walk>();
  EXPECT_EQ(journal.back(), "Walk.OnEnter while Sprint") << "Walk is a state of its own, not Sprint's";

  // The instance is remembered before two more registrations under the same key, one through the
  // template and one with a ready object. Leaving Walk and coming back then shows which instance
  // the key holds.
  BaseState<Hero>* walk = machine.CurrentState();
  machine.Add<Walk>();
  auto direct = std::make_shared<Walk>();
  machine.Add(std::type_index(typeid(Walk)), direct);
  machine.Change<Idle>();
  machine.Change<Walk>();
  EXPECT_EQ(machine.CurrentState(), walk) << "a second registration keeps the first instance";
  EXPECT_TRUE(machine.IsCurrentState(walk));
  EXPECT_FALSE(machine.IsCurrentState(direct.get()));
}

TEST_F(StateMachineTest, AStateCanChangeTheMachineFromItsUpdate) {
  machine.Change<Jump>();
  journal.clear();
  machine.Update();
  // One Update call covers the whole change: Jump's own line, its exit, then Idle's entry with
  // Jump still current.
  EXPECT_EQ(journal, (std::vector<std::string>{"Jump.Update", "Jump.OnExit while Jump", "Idle.OnEnter while Jump"}));
  EXPECT_TRUE(machine.IsCurrentState<Idle>());
}

TEST_F(StateMachineTest, RemovingTheCurrentStateLeavesNoneWithoutExitingIt) {
  machine.Change<Jump>();
  journal.clear();
  machine.Remove<Jump>();
  // Removing a class that is no longer registered is harmless.
  machine.Remove<Jump>();
  EXPECT_EQ(machine.CurrentState(), nullptr);
  machine.Update();
  // The key went away together with the state, so this request is ignored like one for a class
  // never added.
  machine.Change<Jump>();
  EXPECT_TRUE(journal.empty()) << "no OnExit, no Dispose, no Update, and Jump is gone";
  machine.Change<Walk>();
  // "while none" and the lack of an exit line show that the removed state takes no part in the
  // next change.
  EXPECT_EQ(journal, std::vector<std::string>{"Walk.OnEnter while none"});
}

TEST_F(StateMachineTest, ClearDisposesEveryStateInOrderAndForgetsTheOwner) {
  machine.Change<Walk>();
  journal.clear();
  machine.Clear();
  // Walk was current but gets no OnExit, only its Dispose in turn. The lines could be written only
  // because the states still had their owner while being disposed.
  EXPECT_EQ(journal, (std::vector<std::string>{"Idle.Dispose", "Walk.Dispose", "Sprint.Dispose", "Jump.Dispose"}));
  EXPECT_EQ(machine.CurrentState(), nullptr);
  journal.clear();
  machine.Update();
  machine.Change<Walk>();
  EXPECT_EQ(machine.CurrentState(), nullptr);

  // The machine stays usable after Clear, but new states get a null Owner. JournalState's hooks
  // check for that, so entering Idle writes nothing.
  machine.Add<Idle>();
  machine.Change<Idle>();
  ASSERT_NE(machine.CurrentState(), nullptr);
  EXPECT_EQ(machine.CurrentState()->Owner, nullptr) << "a state added after Clear has no owner";
}

TEST(StateMachineFailureTest, AFailingHookReachesTheCallerAndStopsTheChange) {
  Hero hero;
  hero.machine.Add<Stuck>();
  hero.machine.Add<Locked>();
  hero.machine.Add<Idle>();

  hero.machine.Change<Stuck>();
  BaseState<Hero>* stuck = hero.machine.CurrentState();
  // The exception leaves Change before Idle's OnEnter, so Stuck stays current and the machine can
  // still be used.
  EXPECT_THROW(hero.machine.Change<Idle>(), InvalidOperationException);
  EXPECT_EQ(hero.machine.CurrentState(), stuck) << "OnExit failed: Idle is not entered";
  EXPECT_EQ(hero.journal.back(), "Stuck.OnEnter while none");

  // Remove does not call OnExit, so it gets the machine out of a state whose OnExit throws.
  hero.machine.Remove<Stuck>();
  hero.machine.Change<Idle>();
  BaseState<Hero>* idle = hero.machine.CurrentState();
  hero.journal.clear();
  EXPECT_THROW(hero.machine.Change<Locked>(), InvalidOperationException);
  // Idle was already exited when Locked's OnEnter threw, and it is not entered again. A caller
  // that catches the error finds Idle current although its OnExit has run.
  EXPECT_EQ(hero.journal, std::vector<std::string>{"Idle.OnExit while Idle"});
  EXPECT_EQ(hero.machine.CurrentState(), idle) << "OnEnter failed: the exited state is still named";
  EXPECT_THROW(hero.machine.Add(std::type_index(typeid(Walk)), nullptr), ArgumentNullException);
}

TEST(StateMachineLifetimeTest, AStateMayRemoveItselfOrDestroyItsMachineFromItsUpdate) {
  struct Quitter : JournalState {
    Quitter() : JournalState("Quitter") {}
    void Update() override {
      // The machine must keep the running state alive until Update returns, even though the state
      // is no longer registered. The lines below still use its _name and Owner.
      Owner->machine.Remove<Quitter>();
      JournalState::Update();  // still alive after its own removal
      Change<Idle>();
    }
  };
  Hero hero;
  hero.machine.Add<Quitter>();
  hero.machine.Add<Idle>();
  hero.machine.Change<Quitter>();
  hero.journal.clear();
  hero.machine.Update();
  EXPECT_EQ(hero.journal, (std::vector<std::string>{"Quitter.Update", "Idle.OnEnter while none"}));

  // A state whose update destroys its machine: its later change request goes nowhere.
  struct Owned {
    // The count sits beside the machine and not inside it, so it can still be raised and checked
    // once the machine is destroyed.
    std::unique_ptr<StateMachine<Owned>> machine;
    int updates = 0;
  };
  struct Farewell : BaseState<Owned> {
    void Update() override {
      // Copied before the reset, so the count does not depend on what the Owner field holds once
      // the machine is gone.
      Owned* owner = Owner;
      owner->machine.reset();
      ++owner->updates;
      // Must neither touch the destroyed machine nor enter a state. Reaching the end of the test
      // with a count of 1 shows that the update ran once and returned normally.
      Change<Farewell>();
    }
  };
  Owned owned;
  owned.machine = std::make_unique<StateMachine<Owned>>(&owned);
  owned.machine->Add<Farewell>();
  owned.machine->Change<Farewell>();
  owned.machine->Update();
  EXPECT_EQ(owned.machine, nullptr);
  EXPECT_EQ(owned.updates, 1);
}

}  // namespace
