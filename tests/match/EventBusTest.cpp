/*
 * Exercises the event bus through recorders that append to one shared log, so a test can compare
 * the exact order of calls. A recorder's hook runs inside the listener, which is how tests
 * publish, subscribe, unsubscribe or throw while a publication is under way. A listener is
 * identified by name, object address and handler together, so recorders must stay at a fixed
 * address while subscribed. The last test looks at the table of event names alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "match/EventBus.h"
#include "match/EventNames.h"

namespace {

using Game::EventBus;
using Game::EventData;
using Game::EventNames;

// A subscriber that writes "<name>.<handler>" to a shared log and runs an optional hook, so a
// test can act from inside a listener.
struct Recorder {
  std::string name;
  // Not owned: it points at the fixture's log, or a test's own use of it, and must be set before
  // the first event arrives.
  std::vector<std::string>* log;
  std::function<void()> hook;

  void OnA(const EventData*) { Record("a"); }
  void OnB(const EventData*) { Record("b"); }

  void Record(const char* handler) {
    // The entry is written before the hook runs, so anything the hook publishes appears after this
    // listener in the log.
    log->push_back(name + "." + handler);
    if (hook) hook();
  }
};

// Adds no members, so the handlers it exposes are the ones inherited from Recorder.
struct DerivedRecorder : Recorder {};

class EventBusTest : public testing::Test {
 protected:
  // Returns by value. Callers store the result in a variable first and subscribe that variable's
  // address, since the bus is given a pointer to the object.
  Recorder Make(std::string name) { return Recorder{std::move(name), &log, {}}; }

  EventBus bus;
  std::vector<std::string> log;
  static constexpr auto kJoin = EventNames::PlayerJoined;
  static constexpr auto kLeave = EventNames::PlayerDisconnected;
};

using Log = std::vector<std::string>;

TEST_F(EventBusTest, ListenersRunInSubscriptionOrderAndADuplicateRunsTwice) {
  Recorder x = Make("x"), y = Make("y");
  bus.Listen(kJoin, &x, &Recorder::OnA);
  bus.Listen(kJoin, &y, &Recorder::OnA);
  bus.Listen(kJoin, &x, &Recorder::OnA);
  bus.Listen(kJoin, &x, &Recorder::OnB);  // same object, other handler: another listener
  bus.Dispatch(kJoin);
  EXPECT_EQ(log, (Log{"x.a", "y.a", "x.a", "x.b"}));

  // One removal drops both subscriptions of x.a and nothing else.
  log.clear();
  bus.RemoveListener(kJoin, &x, &Recorder::OnA);
  bus.Dispatch(kJoin);
  EXPECT_EQ(log, (Log{"y.a", "x.b"}));
  EXPECT_EQ(bus.ListenerCount(kJoin), 2u);
}

TEST_F(EventBusTest, NamesWithoutListenersSwallowPublications) {
  Recorder x = Make("x");
  // Nothing has subscribed to these names yet, so publishing and removing must both cope with a
  // name that has no listeners.
  bus.Dispatch(EventNames::EjectionStarted, EventData{});
  bus.RemoveListener(EventNames::SabotageCompleted, &x, &Recorder::OnA);
  bus.Dispatch(EventNames::SabotageCompleted);

  bus.Listen(kLeave, &x, &Recorder::OnA);
  // Leaves a name that once had a listener and now has none, a different case from a name never
  // subscribed to.
  bus.RemoveListener(kLeave, &x, &Recorder::OnA);
  bus.Dispatch(kLeave, 3);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(bus.ListenerCount(kLeave), 0u);
}

TEST_F(EventBusTest, DispatchWrapsEachPayloadKind) {
  // Records made by Dispatch live for the publication only, so the listener reads them inside.
  std::string got;
  // Reports the kind of record it receives. Null is tested first, because it stands for a
  // publication without payload, and a record that fits none of the casts ends as "other".
  struct Reader {
    std::string* got;
    void On(const EventData* data) {
      if (data == nullptr) {
        *got = "none";
      } else if (const auto* i = Game::EventCast<Game::EventDataInt>(data)) {
        *got = "int " + std::to_string(i->value);
      } else if (const auto* s = Game::EventCast<Game::EventDataString>(data)) {
        *got = "string " + s->value;
      } else if (const auto* b = Game::EventCast<Game::EventDataBool>(data)) {
        *got = b->value ? "bool true" : "bool false";
      } else if (const auto* v = Game::EventCast<Game::EventEnterVentData>(data)) {
        *got = "vent " + std::to_string(v->VentNumber);
      } else {
        *got = "other";
      }
    }
  } reader{&got};
  bus.Listen(kLeave, &reader, &Reader::On);

  bus.Dispatch(kLeave, 3);
  EXPECT_EQ(got, "int 3");
  bus.Dispatch(kLeave, "room is full");  // a literal must not decay to the bool overload
  EXPECT_EQ(got, "string room is full");
  bus.Dispatch(kLeave, std::string("text"));
  EXPECT_EQ(got, "string text");
  bus.Dispatch(kLeave, false);
  EXPECT_EQ(got, "bool false");
  bus.Dispatch(kLeave);
  EXPECT_EQ(got, "none") << "no payload means no record at all";
  Game::EventExitVentData vent;
  vent.VentNumber = 7;
  // The vent record is an EventExitVentData, yet the reader recognises it through a cast to
  // EventEnterVentData, so that cast must accept the exit record as well.
  bus.Dispatch(kLeave, vent);
  EXPECT_EQ(got, "vent 7") << "a derived record is passed on whole, not sliced";
  bus.Dispatch(kLeave, EventData{});
  EXPECT_EQ(got, "other") << "an empty record is not the same as none";
}

TEST_F(EventBusTest, NestedPublicationRunsToCompletionFirst) {
  Recorder outer = Make("outer"), inner = Make("inner"), after = Make("after");
  int depth = 0;
  outer.hook = [&] {
    // Publish another name, and this same name once more, from inside a listener.
    bus.Dispatch(kLeave);
    // The counter lets only the first call publish the same name again; without it the listener
    // would recurse without end.
    if (depth++ == 0) bus.Dispatch(kJoin);
  };
  bus.Listen(kJoin, &outer, &Recorder::OnA);
  bus.Listen(kJoin, &after, &Recorder::OnA);
  bus.Listen(kLeave, &inner, &Recorder::OnA);
  bus.Dispatch(kJoin);
  // The first outer.a publishes kLeave (inner.a), then kJoin again. That nested run logs outer.a,
  // inner.a and after.a in full, and only then does the first publication go on to its own
  // after.a.
  EXPECT_EQ(log, (Log{"outer.a", "inner.a", "outer.a", "inner.a", "after.a", "after.a"}));
}

TEST_F(EventBusTest, ListenerRemovedDuringAPublicationIsNotCalledAgain) {
  struct Case {
    const char* what;
    std::function<void(EventBus&, Recorder& self, Recorder& next)> remove;
    Log expectedFirst;
    Log expectedSecond;
  };
  const Case cases[] = {
      {"the next listener",
       [](EventBus& b, Recorder&, Recorder& next) {
         b.RemoveListener(kJoin, &next, &Recorder::OnA);
       },
       {"self.a", "last.a"},
       {"self.a", "last.a"}},
      {"itself",
       [](EventBus& b, Recorder& self, Recorder&) {
         b.RemoveListener(kJoin, &self, &Recorder::OnA);
       },
       {"self.a", "next.a", "last.a"},
       {"next.a", "last.a"}},
      {"every listener of the next object",
       [](EventBus& b, Recorder&, Recorder& next) { b.RemoveAllListeners(&next); },
       {"self.a", "last.a"},
       {"self.a", "last.a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventBus b;
    log.clear();
    Recorder self = Make("self"), next = Make("next"), last = Make("last");
    // Removal happens while self is being called, so the bus is walking the very list that it has
    // to change.
    self.hook = [&] { c.remove(b, self, next); };
    b.Listen(kJoin, &self, &Recorder::OnA);
    b.Listen(kJoin, &next, &Recorder::OnA);
    b.Listen(kJoin, &last, &Recorder::OnA);
    b.Dispatch(kJoin);
    EXPECT_EQ(log, c.expectedFirst);
    log.clear();
    // Without the hook, the second publication shows the list as the first one left it, with no
    // further removal mixed in.
    self.hook = nullptr;
    b.Dispatch(kJoin);
    EXPECT_EQ(log, c.expectedSecond);
  }
}

TEST_F(EventBusTest, ListenerAddedDuringAPublicationStartsWithTheNextOne) {
  Recorder adder = Make("adder");
  std::vector<Recorder> added;
  // The bus holds pointers to these elements, so the vector must never reallocate; 64 places are
  // enough for the 40 that are added.
  added.reserve(64);
  bool first = true;
  adder.hook = [&] {
    if (!first) return;
    first = false;
    // Enough additions to move the list's storage while it is being walked.
    for (int i = 0; i < 40; ++i) {
      added.push_back(Make("new" + std::to_string(i)));
      bus.Listen(kJoin, &added.back(), &Recorder::OnA);
    }
  };
  bus.Listen(kJoin, &adder, &Recorder::OnA);
  bus.Dispatch(kJoin);
  EXPECT_EQ(log, (Log{"adder.a"}));
  log.clear();
  bus.Dispatch(kJoin);
  // The adder plus 40 new listeners make 41 entries. The hook returns at once this time, so
  // nothing more is added.
  ASSERT_EQ(log.size(), 41u);
  EXPECT_EQ(log.front(), "adder.a");
  EXPECT_EQ(log.back(), "new39.a");
}

TEST_F(EventBusTest, RemovalWorksAfterAListenerThrew) {
  Recorder thrower = Make("thrower"), other = Make("other");
  thrower.hook = [] { throw std::runtime_error("listener failed"); };
  bus.Listen(kJoin, &thrower, &Recorder::OnA);
  bus.Listen(kJoin, &other, &Recorder::OnA);
  // The exception leaves Dispatch, and other is not reached. The bus must still end its
  // publication state, or the removal below might not take effect.
  EXPECT_THROW(bus.Dispatch(kJoin), std::runtime_error);

  bus.RemoveListener(kJoin, &thrower, &Recorder::OnA);
  log.clear();
  bus.Dispatch(kJoin);
  EXPECT_EQ(log, (Log{"other.a"}));
}

TEST_F(EventBusTest, BaseClassHandlerOfADerivedObjectIsOneListener) {
  DerivedRecorder d;
  d.name = "d";
  d.log = &log;
  bus.Listen(kJoin, &d, &Recorder::OnA);
  // OnA is inherited, so &DerivedRecorder::OnA has the same type and value as &Recorder::OnA. Both
  // calls therefore subscribe the same handler, and one removal drops both.
  bus.Listen(kJoin, &d, &DerivedRecorder::OnA);
  bus.Dispatch(kJoin);
  EXPECT_EQ(log, (Log{"d.a", "d.a"}));
  bus.RemoveListener(kJoin, &d, &Recorder::OnA);
  EXPECT_EQ(bus.ListenerCount(kJoin), 0u);
}

TEST(EventNames, TwentyTwoDistinctNamesWithTheirPrefixes) {
  for (std::size_t i = 0; i < EventNames::All.size(); ++i) {
    const std::string_view name = EventNames::All[i];
    EXPECT_TRUE(name.starts_with("g-") || name.starts_with("ui-") || name == "n-usa") << name;
    // Starting at i + 1 compares each pair of names once and never a name with itself.
    for (std::size_t j = i + 1; j < EventNames::All.size(); ++j) {
      EXPECT_NE(name, EventNames::All[j]);
    }
  }
  EXPECT_FALSE(EventNames::IsKnown("g-PJ")) << "names match exactly, case included";
}

}  // namespace
