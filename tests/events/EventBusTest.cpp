// The event bus: dispatch order, isolation of failing listeners and their reports, listener equality,
// changes made by listeners during a dispatch, and the application-wide facade.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "events/EventBus.h"
#include "events/EventHelper.h"
#include "events/EventObject.h"
#include "util/Exceptions.h"

namespace GameSide {

using DarozEzud::EventObject;

// Handlers receive a plain EventObject pointer, so a listener has to cast down to reach the value.
struct ScoreEvent : EventObject {
  explicit ScoreEvent(int value) : Value(value) {}
  int Value;
};

// Records every call as "<name>" or "<name>:<score>" into a shared journal.
class Listener {
 public:
  // The journal is held by reference and must outlive the listener. Sharing one journal between
  // listeners is what makes their calling order visible.
  Listener(std::string name, std::vector<std::string>& journal) : _name(std::move(name)), _journal(journal) {}
  void OnEvent(EventObject* obj) {
    // The cast gives null both for a null pointer and for another event type, so such calls are
    // recorded by name alone.
    auto* score = dynamic_cast<ScoreEvent*>(obj);
    _journal.push_back(score ? _name + ":" + std::to_string(score->Value) : _name);
  }
  void OnFail(EventObject*) {
    // The entry is written before the throw, so the journal shows that the handler was reached
    // even though it failed.
    _journal.push_back(_name + "!");
    throw DarozEzud::IOException("disk full");
  }
  // Const, so that the equality test can bind it through both a const and a non-const pointer.
  void OnPeek(EventObject*) const { _journal.push_back(_name + " peeked"); }

 private:
  std::string _name;
  std::vector<std::string>& _journal;
};

// Adds nothing of its own: OnFail reached through this class is still declared by Listener, and
// the error report has to name that class.
class DerivedListener : public Listener {
 public:
  using Listener::Listener;
};

// A listener that unsubscribes itself from the id it hears.
class SelfRemover {
 public:
  SelfRemover(DarozEzud::EventBus& bus, std::uint16_t id, std::vector<std::string>& journal)
      : _bus(bus), _id(id), _journal(journal) {}
  void OnEvent(EventObject*) {
    _journal.push_back("self");
    // Builds a new delegate instead of keeping the registered one. This works because delegates to
    // the same member on the same object compare equal.
    _bus.RemoveObserver(_id, DZ_EVENT_DELEGATE(SelfRemover::OnEvent, this));
  }

 private:
  DarozEzud::EventBus& _bus;
  std::uint16_t _id;
  std::vector<std::string>& _journal;
};

// Two functions with the same signature and different addresses, for the equality cases on plain
// functions.
void FreeHandler(EventObject*) {}
void OtherFreeHandler(EventObject*) {}

}  // namespace GameSide

namespace {

using namespace DarozEzud;
using GameSide::Listener;

class EventBusTest : public ::testing::Test {
 protected:
  // The bus reports failing listeners through the log, and this sink sends the reports to the
  // console, where ConsoleCapture can read them.
  void SetUp() override { Log::SetSink(std::make_shared<ConsoleLog>()); }
  void TearDown() override { Log::SetSink(nullptr); }

  // The order of the members matters at the end of a test: they are destroyed in reverse, so the
  // bus goes before the listeners it points to, and those go before the journal they write to.
  std::vector<std::string> journal;
  Listener a{"A", journal};
  Listener b{"B", journal};
  Listener c{"C", journal};
  EventBus bus;
};

TEST_F(EventBusTest, CallsListenersInOrderAndPassesTheEventObject) {
  // Covers both ends of the 16-bit id range and one value in between, so 0 and 65535 are ordinary
  // ids without a special meaning.
  for (const std::uint16_t id : {std::uint16_t{0}, std::uint16_t{7}, std::uint16_t{65535}}) {
    SCOPED_TRACE(id);
    journal.clear();
    bus.Notify(id);  // nobody listens yet: nothing happens
    bus.AddObserver(id, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
    bus.AddObserver(id, DZ_EVENT_DELEGATE(Listener::OnEvent, &b));
    bus.AddObserver(id, DZ_EVENT_DELEGATE(Listener::OnEvent, &c));
    GameSide::ScoreEvent score(12);
    bus.Notify(id, &score);
    // Without an event object the listeners find no score, so the second round adds "A", "B", "C"
    // after "A:12", "B:12", "C:12".
    bus.Notify(id);
    EXPECT_EQ(journal, (std::vector<std::string>{"A:12", "B:12", "C:12", "A", "B", "C"}));
  }
  journal.clear();
  // Id 7 still has its three listeners from the loop, so a call here would mean that neighbouring
  // ids share a list.
  bus.Notify(8);
  EXPECT_TRUE(journal.empty()) << "other ids have listeners of their own";
}

TEST_F(EventBusTest, AFailingListenerIsLoggedWithItsClassAndNameAndTheOthersStillRun) {
  DzTest::ConsoleCapture console;
  bus.AddObserver(7, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  bus.AddObserver(7, DZ_EVENT_DELEGATE(Listener::OnFail, &b));
  bus.AddObserver(7, DZ_EVENT_DELEGATE(Listener::OnEvent, &c));
  // The exception of OnFail stays inside the bus: the caller sees nothing of it, and C still runs
  // after B.
  EXPECT_NO_THROW(bus.Notify(7));
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "B!", "C"}));
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can only match at the start, so this tests a prefix. The stack trace
  // that follows is left open because it differs between builds.
  EXPECT_EQ(lines[0].text.rfind("[Error] EventBus.Notify(7) Error: \nOccur: GameSide::Listener::OnFail,\n "
                                "[Exception] DarozEzud::IOException: disk full\nStackTrace: ",
                                0),
            0u)
      << lines[0].text;
}

TEST_F(EventBusTest, ReportsNameTheDeclaringClassAndLeaveNamesEmptyWhenUnknown) {
  struct Case {
    const char* name;
    EventDelegate handler;
    // The expected "Occur:" part of the report, in the form class::method followed by a comma.
    // Both names are empty for a bare lambda, which leaves "::,".
    std::string occur;
  };
  GameSide::DerivedListener derived("D", journal);
  // Throws a different type from OnFail. The check below stops at "[Exception] ", so one
  // comparison serves both.
  auto fail = [](EventObject*) { throw InvalidCastException(); };
  const std::vector<Case> cases = {
      {"inherited member: the base declares it", DZ_EVENT_DELEGATE(GameSide::DerivedListener::OnFail, &derived),
       "Occur: GameSide::Listener::OnFail,\n"},
      {"bound without a name", EventDelegate::Bind(&Listener::OnFail, &b), "Occur: GameSide::Listener::,\n"},
      {"a lambda", EventDelegate(fail), "Occur: ::,\n"},
      {"a lambda with names given", EventDelegate(fail, "Game.Hud", "OnScore"), "Occur: Game.Hud::OnScore,\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DzTest::ConsoleCapture console;
    // A fresh bus for each case, so the handlers of earlier cases do not run and report again.
    EventBus local;
    local.AddObserver(1, c.handler);
    local.Notify(1);
    EXPECT_TRUE(console.Contains("EventBus.Notify(1) Error: \n" + c.occur + " [Exception] ")) << console.Texts()[0];
  }
}

TEST_F(EventBusTest, DelegatesAreEqualForTheSameHandlerOnTheSameObject) {
  // The capture of `this` keeps this lambda from converting to a function pointer, while `plain`
  // below can convert. The cases show the effect: wrapping `counting` twice gives unequal
  // delegates, wrapping `plain` twice gives equal ones.
  auto counting = [this](EventObject*) { journal.push_back("lambda"); };
  const EventDelegate lambda(counting);
  const auto plain = [](EventObject*) {};
  // Wraps `plain` afresh on each call, so the two sides of the comparison are separate delegates
  // and not copies of one.
  const auto makePlain = [&plain] { return EventDelegate(plain); };
  struct Case {
    const char* name;
    EventDelegate left, right;
    bool equal;
  };
  // Combined delegates compare as ordered sequences: a + lambda equals another a + lambda but not
  // lambda + a. Taking a part away leaves a delegate equal to the remaining handler, and taking
  // everything away leaves one equal to an empty delegate.
  const std::vector<Case> cases = {
      {"same member, same object", DZ_EVENT_DELEGATE(Listener::OnEvent, &a),
       EventDelegate::Bind(&Listener::OnEvent, &a), true},
      {"same member, other object", DZ_EVENT_DELEGATE(Listener::OnEvent, &a),
       DZ_EVENT_DELEGATE(Listener::OnEvent, &b), false},
      {"other member, same object", DZ_EVENT_DELEGATE(Listener::OnEvent, &a),
       DZ_EVENT_DELEGATE(Listener::OnFail, &a), false},
      {"const member, same object", DZ_EVENT_DELEGATE(Listener::OnPeek, &a),
       DZ_EVENT_DELEGATE(Listener::OnPeek, static_cast<const Listener*>(&a)), true},
      {"same function", EventDelegate(&GameSide::FreeHandler), EventDelegate(&GameSide::FreeHandler), true},
      {"other function", EventDelegate(&GameSide::FreeHandler), EventDelegate(&GameSide::OtherFreeHandler), false},
      {"a capturing lambda and its copy", lambda, lambda, true},
      {"the same capturing lambda wrapped twice", EventDelegate(counting), EventDelegate(counting), false},
      {"the same lambda without captures", makePlain(), makePlain(), true},
      {"none and none", EventDelegate(), nullptr, true},
      {"none and a handler", EventDelegate(), lambda, false},
      {"combined in the same order", DZ_EVENT_DELEGATE(Listener::OnEvent, &a) + lambda,
       DZ_EVENT_DELEGATE(Listener::OnEvent, &a) + lambda, true},
      {"combined in another order", DZ_EVENT_DELEGATE(Listener::OnEvent, &a) + lambda,
       lambda + DZ_EVENT_DELEGATE(Listener::OnEvent, &a), false},
      {"combined and taken apart", (lambda + DZ_EVENT_DELEGATE(Listener::OnEvent, &a)) - lambda,
       DZ_EVENT_DELEGATE(Listener::OnEvent, &a), true},
      {"everything taken away", lambda - lambda, EventDelegate(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared in both directions, because the two sides may be built in different ways and
    // equality has to be symmetric.
    EXPECT_EQ(c.left == c.right, c.equal);
    EXPECT_EQ(c.right == c.left, c.equal);
  }
  // A null object is refused when the delegate is bound, not later when an event is dispatched.
  EXPECT_THROW(EventDelegate::Bind(&Listener::OnEvent, static_cast<Listener*>(nullptr)), ArgumentNullException);
}

TEST_F(EventBusTest, RemoveTakesAwayTheFirstEqualListenerOnly) {
  const EventDelegate onA = DZ_EVENT_DELEGATE(Listener::OnEvent, &a);
  bus.AddObserver(3, onA);
  bus.AddObserver(3, DZ_EVENT_DELEGATE(Listener::OnEvent, &b));
  // The same delegate is registered a second time on purpose, so the removal below has two equal
  // entries to choose from.
  bus.AddObserver(3, onA);
  bus.Notify(3);
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "B", "A"})) << "no duplicate check";

  journal.clear();
  // A newly built delegate removes the entry made with onA. From A, B, A the first A goes, which
  // leaves B, A; removing the last one would leave A, B.
  bus.RemoveObserver(3, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  bus.RemoveObserver(3, DZ_EVENT_DELEGATE(Listener::OnEvent, &c));  // not registered: no change
  bus.RemoveObserver(4, onA);                                       // unknown id: no change
  bus.Notify(3);
  EXPECT_EQ(journal, (std::vector<std::string>{"B", "A"}));

  journal.clear();
  // Takes the second A, and the next call takes B, so the list of id 3 is then empty.
  bus.RemoveObserver(3, onA);
  bus.RemoveObserver(3, DZ_EVENT_DELEGATE(Listener::OnEvent, &b));
  bus.Notify(3);
  EXPECT_TRUE(journal.empty());
  bus.AddObserver(3, onA);
  bus.Notify(3);
  EXPECT_EQ(journal, std::vector<std::string>{"A"}) << "an emptied id takes new listeners";
}

TEST_F(EventBusTest, ACombinedListenerRunsItsHandlersInOrderAndStopsAtAFailure) {
  DzTest::ConsoleCapture console;
  // A combination is one registration with two handlers. The dispatch guards each registration as
  // a whole, not each handler inside it.
  bus.AddObserver(5, DZ_EVENT_DELEGATE(Listener::OnEvent, &a) + DZ_EVENT_DELEGATE(Listener::OnEvent, &b));
  // C throws, so the A combined with it is skipped, while B, registered separately below, still
  // runs. The result is A, B, C!, B.
  bus.AddObserver(5, DZ_EVENT_DELEGATE(Listener::OnFail, &c) + DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  bus.AddObserver(5, DZ_EVENT_DELEGATE(Listener::OnEvent, &b));
  bus.Notify(5);
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "B", "C!", "B"}));
  EXPECT_TRUE(console.Contains("Occur: GameSide::Listener::OnFail,\n")) << "the failing handler is named";
}

TEST_F(EventBusTest, AnEmptyListenerTakesAPlaceAndIsSkipped) {
  // An empty delegate is accepted on registration and causes no error in the dispatch; the
  // listener after it runs as usual.
  bus.AddObserver(2, EventDelegate());
  bus.AddObserver(2, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  bus.Notify(2);
  EXPECT_EQ(journal, std::vector<std::string>{"A"});
  // nullptr converts to an empty delegate, which equals the one registered above and so can remove
  // it. With A removed as well, only the B added next is heard.
  bus.RemoveObserver(2, nullptr);
  bus.RemoveObserver(2, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  journal.clear();
  bus.AddObserver(2, DZ_EVENT_DELEGATE(Listener::OnEvent, &b));
  bus.Notify(2);
  EXPECT_EQ(journal, std::vector<std::string>{"B"});
}

// The change is noticed when the dispatch moves on, not when it is made: the listener that made it
// completes, and then Notify raises instead of calling the next one.
TEST_F(EventBusTest, AChangeToTheListUnderDispatchEndsTheDispatchWithAnError) {
  struct Case {
    const char* name;
    // Registers the listeners of id 1 on `bus`; the second one changes something during the dispatch.
    std::function<void(EventBus&, Listener&, Listener&, GameSide::SelfRemover&)> setUp;
    // The journal expected after the dispatch. In the setups `first` records "A" and `last`
    // records "C"; the lambdas that change something record nothing.
    std::vector<std::string> called;
    // True when Notify must raise, which is the case only where the list of the dispatched id was
    // really changed.
    bool raises;
  };
  const std::vector<Case> cases = {
      {"a listener removes itself",
       [](EventBus& bus, Listener& first, Listener& last, GameSide::SelfRemover& self) {
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &first));
         // After this listener removes itself the dispatch raises, so C, registered behind it, is
         // not reached.
         bus.AddObserver(1, DZ_EVENT_DELEGATE(GameSide::SelfRemover::OnEvent, &self));
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &last));
       },
       {"A", "self"}, true},
      {"the last listener removes itself",
       [](EventBus& bus, Listener& first, Listener&, GameSide::SelfRemover& self) {
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &first));
         // Nothing is left to call after this one, yet the error is still raised, because the
         // check is also made at the end of the list.
         bus.AddObserver(1, DZ_EVENT_DELEGATE(GameSide::SelfRemover::OnEvent, &self));
       },
       {"A", "self"}, true},
      {"a listener adds to the same id",
       [](EventBus& bus, Listener& first, Listener& last, GameSide::SelfRemover&) {
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &first));
         // Adding counts as a change just like removing. The new entry is not called in this
         // dispatch, and neither is C.
         bus.AddObserver(1, [&bus, &first](EventObject*) { bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &first)); });
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &last));
       },
       {"A"}, true},
      {"a listener adds to another id",
       [](EventBus& bus, Listener& first, Listener& last, GameSide::SelfRemover&) {
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &first));
         // Only the list of id 2 changes here. Each id is watched separately, so the dispatch of
         // id 1 runs through to C.
         bus.AddObserver(1, [&bus, &first](EventObject*) { bus.AddObserver(2, DZ_EVENT_DELEGATE(Listener::OnEvent, &first)); });
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &last));
       },
       {"A", "C"}, false},
      {"a listener removes one of another id",
       [](EventBus& bus, Listener& first, Listener& last, GameSide::SelfRemover&) {
         // Registered on id 2 beforehand, so the removal during the dispatch really takes
         // something away.
         bus.AddObserver(2, DZ_EVENT_DELEGATE(Listener::OnEvent, &last));
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &first));
         bus.AddObserver(1, [&bus, &last](EventObject*) { bus.RemoveObserver(2, DZ_EVENT_DELEGATE(Listener::OnEvent, &last)); });
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &last));
       },
       {"A", "C"}, false},
      {"a listener removes something that is not registered",
       [](EventBus& bus, Listener& first, Listener& last, GameSide::SelfRemover&) {
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &first));
         // OnFail was never registered, so nothing matches. A removal without effect does not
         // count as a change.
         bus.AddObserver(1, [&bus, &last](EventObject*) { bus.RemoveObserver(1, DZ_EVENT_DELEGATE(Listener::OnFail, &last)); });
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &last));
       },
       {"A", "C"}, false},
      {"a listener disposes the bus: the dispatch finishes over its listeners",
       [](EventBus& bus, Listener& first, Listener& last, GameSide::SelfRemover&) {
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &first));
         // Unlike a removal, disposing does not disturb the running dispatch: C is still called
         // although the bus has already forgotten its listeners.
         bus.AddObserver(1, [&bus](EventObject*) { bus.Dispose(); });
         bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &last));
       },
       {"A", "C"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DzTest::ConsoleCapture console;
    journal.clear();
    EventBus local;
    // Must use the same bus and the same id 1 as the setups, or the listener would remove itself
    // from a list that is not being dispatched.
    GameSide::SelfRemover self(local, 1, journal);
    // The loop variable `c` hides the fixture's listener of that name, hence this->c.
    c.setUp(local, a, this->c, self);
    if (c.raises) {
      try {
        local.Notify(1);
        // Reached only when Notify returns normally. The failure is not fatal, so the journal is
        // still compared below and shows which listeners ran.
        ADD_FAILURE() << "Notify did not raise";
      } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Collection was modified; enumeration operation may not execute.");
      }
    } else {
      EXPECT_NO_THROW(local.Notify(1));
    }
    EXPECT_EQ(journal, c.called);
    EXPECT_TRUE(console.Lines().empty()) << "the bus logs nothing of this";
  }
}

// The removal stays in effect although the dispatch that contained it raised.
TEST_F(EventBusTest, AListenerThatRemovesItselfIsGoneFromLaterDispatches) {
  GameSide::SelfRemover self(bus, 1, journal);
  bus.AddObserver(1, DZ_EVENT_DELEGATE(GameSide::SelfRemover::OnEvent, &self));
  bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  // Ends after "self", before A is reached. The next dispatch finds only A, so the journal reads
  // "self", "A" over both.
  EXPECT_THROW(bus.Notify(1), InvalidOperationException);
  bus.Notify(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"self", "A"}));
}

TEST_F(EventBusTest, DisposeForgetsEveryListenerAndTheBusKeepsWorking) {
  bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  bus.AddObserver(2, DZ_EVENT_DELEGATE(Listener::OnEvent, &b));
  // One call clears both ids, and the same bus object accepts new listeners afterwards.
  bus.Dispose();
  bus.Notify(1);
  bus.Notify(2);
  EXPECT_TRUE(journal.empty());
  bus.AddObserver(1, DZ_EVENT_DELEGATE(Listener::OnEvent, &c));
  bus.Notify(1);
  EXPECT_EQ(journal, std::vector<std::string>{"C"});
}

TEST_F(EventBusTest, TheHelperForwardsToOneBusThatInitReplaces) {
  // Has to come first: the other helper operations raise a null-reference error until it has run.
  EventHelper::Init();
  EventHelper::AddObserver(9, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  EventHelper::AddObserver(9, DZ_EVENT_DELEGATE(Listener::OnEvent, &b));
  GameSide::ScoreEvent score(3);
  EventHelper::Notify(9, &score);
  EventHelper::RemoveObserver(9, DZ_EVENT_DELEGATE(Listener::OnEvent, &a));
  EventHelper::Notify(9);
  EXPECT_EQ(journal, (std::vector<std::string>{"A:3", "B:3", "B"}));

  journal.clear();
  // Drops the listeners but leaves the helper usable, as the Notify and AddObserver calls that
  // follow need no new Init.
  EventHelper::Dispose();
  EventHelper::Notify(9);
  EXPECT_TRUE(journal.empty());

  // A listener that starts a fresh bus mid-dispatch: the running dispatch finishes on the old one.
  EventHelper::AddObserver(9, [](EventObject*) { EventHelper::Init(); });
  EventHelper::AddObserver(9, DZ_EVENT_DELEGATE(Listener::OnEvent, &c));
  // The first listener replaces the bus, yet C is still called from the old one. The second Notify
  // goes to the new bus, which has no listeners, so "C" appears just once.
  EventHelper::Notify(9);
  EventHelper::Notify(9);
  EXPECT_EQ(journal, std::vector<std::string>{"C"}) << "Init dropped the earlier listeners";
}

// Runs every helper operation and exits with 0 when each raised a null-reference error.
[[noreturn]] void CallEveryHelperOperationAndExit() {
  // Includes calls with null arguments, so the missing bus has to be what raises the error,
  // whatever the arguments are.
  const std::vector<std::function<void()>> calls = {
      [] { EventHelper::Notify(1); },
      [] { EventHelper::Notify(1, nullptr); },
      [] { EventHelper::AddObserver(1, nullptr); },
      [] { EventHelper::RemoveObserver(1, nullptr); },
      [] { EventHelper::Dispose(); },
  };
  int raised = 0;
  for (const auto& call : calls) {
    // Each call has its own try block, so one error does not keep the others from running. An
    // exception of another type is not caught here and would leave the function before the exit
    // below.
    try {
      call();
    } catch (const NullReferenceException&) {
      ++raised;
    }
  }
  // Status 0 needs all five calls to have raised; a single call that returns normally gives 1. The
  // exit status is how the result gets from the child process to the test.
  std::exit(raised == static_cast<int>(calls.size()) ? 0 : 1);
}

// Runs in a child process because the helper's state is shared by the whole program and another
// test calls Init. GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(EventHelperDeathTest, EveryCallBeforeInitRaisesNullReference) {
  // The child process starts afresh, so no earlier test has initialised the helper there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CallEveryHelperOperationAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
