/*
 * Exercises the scene graph through its public calls and compares what happened with exact
 * expectations. Recorder behaviours write each hook they receive into one process-wide journal; a
 * test sets up objects, runs passes by hand through Frame() or single Lifecycle calls, then takes
 * the journal and checks content and order. Because the graph, the journal and the destructor
 * counter outlive a test, the fixture empties the first two before each test and the counter is
 * read as a difference. The later tests check placement arithmetic for transforms, rects,
 * rotations and cameras with numbers that can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "host/scene/Behaviour.h"
#include "host/scene/Camera.h"
#include "host/scene/GameObject.h"
#include "host/scene/Lifecycle.h"
#include "host/platform/Quaternion.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneManager.h"
#include "host/platform/Time.h"
#include "host/scene/Transform.h"

namespace {

using Host::GameObject;
using Host::Ref;
using Host::Vector2;
using Host::Vector3;

// Holds the one hook log that all recorders share, so entries from different objects keep their
// relative order. SetUp clears it.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

// Counts C++ destructor runs, which are separate from OnDestroy hooks: a behaviour may have had
// OnDestroy while its memory still exists. It is not reset between tests, so compare two readings.
int& Destructions() {
  static int count = 0;
  return count;
}

// Writes "<label>.<Hook>" to the journal for every hook; optional actions run inside chosen hooks.
class Recorder : public Host::Behaviour {
 public:
  // Entries written before a label is assigned start with "?", as when AddComponent runs Awake on
  // an active object before returning the handle.
  std::string label = "?";
  std::function<void(Recorder&)> onAwake, onUpdate, onDestroy;
  ~Recorder() override { ++Destructions(); }

  void Awake() override { Note("Awake", onAwake); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update", onUpdate); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnGUI() override { Note("OnGUI"); }
  // One hook gives two possible entries, so a test can tell from the journal which flag was
  // passed.
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Note("Quit"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy", onDestroy); }

 private:
  // The entry is written before the action runs, so it stays in the journal even if the action
  // throws or destroys the object. Without an action the default is an empty function, which tests
  // as false and is skipped.
  void Note(const char* hook, const std::function<void(Recorder&)>& action = {}) {
    Journal().push_back(label + "." + hook);
    if (action) action(*this);
  }
};

class SceneGraph : public ::testing::Test {
 protected:
  // Clearing the journal comes last, because destroying leftovers and loading the scene can both
  // run hooks that write to it.
  void SetUp() override {
    Host::Lifecycle::DestroyAll();
    Host::SceneManager::LoadScene("Test");
    Journal().clear();
  }
  void TearDown() override { Host::Lifecycle::DestroyAll(); }

  // Gives the recorder its name before its first hook. Switching the object off and on also
  // disables and enables its other behaviours and active children, so tests that compare the exact
  // journal call Take() after their set-up.
  static Ref<Recorder> AddRecorder(const Ref<GameObject>& object, std::string label) {
    // Label before the hooks run: add to an inactive object, then restore its flag.
    const bool wasActive = object->activeSelf();
    object->SetActive(false);
    auto recorder = object->AddComponent<Recorder>();
    recorder->label = std::move(label);
    // For an object that was active, Awake and OnEnable run inside this call and already carry the
    // label. For one that was inactive the flag stays false and Awake keeps waiting.
    object->SetActive(wasActive);
    return recorder;
  }

  // Runs the passes of one frame in the order the tests expect: pending Starts before Update, and
  // queued destroys last. Nothing here steps the clock itself; the flush uses the current time,
  // which is enough for destroys without a delay.
  static void Frame() {
    Host::Lifecycle::StartPending();
    Host::Lifecycle::Update();
    Host::Lifecycle::LateUpdate();
    Host::Lifecycle::OnGUI();
    Host::Lifecycle::FlushDestroys(Host::Time::time());
  }

  // Copies the journal and then empties it, so each check sees only what happened since the
  // previous call.
  static std::vector<std::string> Take() {
    auto taken = Journal();
    Journal().clear();
    return taken;
  }
};

// Compares each axis on its own with a tolerance, since rotations go through floating-point
// trigonometry and rarely land on exact values.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

using Steps = std::vector<std::string>;

// Walks one recorder through its whole life. The rows depend on each other: each starts from the
// state the row before left, so they can't be reordered or removed singly. The recorder is added
// directly rather than through AddRecorder, hence the "?" labels.
TEST_F(SceneGraph, LifecycleRunsHooksInEngineOrder) {
  auto object = GameObject::Create("Hero");
  Host::Ref<Recorder> recorder;
  struct Step {
    const char* what;
    std::function<void()> act;
    // The complete journal for the step, in order; an empty list demands that no hook ran at all.
    Steps expected;
  };
  const std::vector<Step> table = {
      {"add to active object", [&] { recorder = object->AddComponent<Recorder>(); }, {"?.Awake", "?.OnEnable"}},
      {"first frame", [] { Frame(); }, {"?.Start", "?.Update", "?.LateUpdate", "?.OnGUI"}},
      {"second frame: no second Start", [] { Frame(); }, {"?.Update", "?.LateUpdate", "?.OnGUI"}},
      {"disable", [&] { recorder->set_enabled(false); }, {"?.OnDisable"}},
      {"disabled: no frame hooks", [] { Frame(); }, {}},
      {"enable", [&] { recorder->set_enabled(true); }, {"?.OnEnable"}},
      {"deactivate object", [&] { object->SetActive(false); }, {"?.OnDisable"}},
      {"inactive: no pause", [] { Host::Lifecycle::ApplicationPause(true); }, {}},
      {"reactivate: no second Awake", [&] { object->SetActive(true); }, {"?.OnEnable"}},
      {"pause and quit", [] { Host::Lifecycle::ApplicationPause(true); Host::Lifecycle::ApplicationQuit(); },
       {"?.Pause", "?.Quit"}},
      {"destroy waits for the frame's end", [&] { Host::Destroy(object); }, {}},
      {"end of frame", [] { Host::Lifecycle::FlushDestroys(Host::Time::time()); }, {"?.OnDisable", "?.OnDestroy"}},
  };
  for (const auto& step : table) {
    step.act();
    EXPECT_EQ(Take(), step.expected) << step.what;
  }
  // The local handles still exist here, but they read as false once their targets are destroyed: a
  // Ref doesn't keep its object alive.
  EXPECT_FALSE(object);
  EXPECT_FALSE(recorder);
}

// Separates two gates. Awake needs an active object only, while OnEnable and Start also need an
// enabled behaviour. Opening the gates one at a time shows which hooks each one holds back.
TEST_F(SceneGraph, AwakeWaitsForActivationAndStartForEnabling) {
  auto object = GameObject::Create("Sleeper");
  object->SetActive(false);
  auto recorder = object->AddComponent<Recorder>();
  // Disabled before the object was ever active, so there is no OnEnable to undo and no OnDisable
  // is recorded.
  recorder->set_enabled(false);
  Frame();
  EXPECT_EQ(Take(), Steps{});

  object->SetActive(true);  // a disabled behaviour still wakes, but is not enabled
  Frame();
  EXPECT_EQ(Take(), Steps{"?.Awake"});

  // OnEnable comes from this call; Start and the other frame hooks follow in the next Frame().
  recorder->set_enabled(true);
  Frame();
  EXPECT_EQ(Take(), (Steps{"?.OnEnable", "?.Start", "?.Update", "?.LateUpdate", "?.OnGUI"}));
}

// Pins two orders within one destruction: OnDisable runs from the parent down, while OnDestroy
// runs from the child up, so a parent can still count on itself existing while its children end.
TEST_F(SceneGraph, DestroyImmediateEndsHandlesAtOnceAndChildrenGoFirst) {
  auto parent = GameObject::Create("Parent");
  auto child = GameObject::Create("Child");
  child->transform()->SetParent(parent->transform());
  auto parentRecorder = AddRecorder(parent, "parent");
  auto childRecorder = AddRecorder(child, "child");
  // A handle to a component that was not destroyed by name; it has to end together with its
  // object.
  Ref<Host::Transform> childTransform = child->transform();
  Take();

  Host::DestroyImmediate(parent);
  EXPECT_EQ(Take(), (Steps{"parent.OnDisable", "child.OnDisable", "child.OnDestroy", "parent.OnDestroy"}));
  // The handles have different types, so each is turned into a bool first to fit one list.
  for (bool alive : {static_cast<bool>(parent), static_cast<bool>(child), static_cast<bool>(childRecorder),
                     static_cast<bool>(childTransform)}) {
    EXPECT_FALSE(alive);
  }
  EXPECT_TRUE(parent == nullptr);
  EXPECT_TRUE(parent == child);  // both read as absent
  EXPECT_THROW(parent->name(), Host::DestroyedObjectError);
  // Written out instead of EXPECT_THROW because the message is checked too. FAIL() is reached only
  // if reading through the dead handle did not throw.
  try {
    (void)childRecorder->label;
    FAIL();
  } catch (const Host::DestroyedObjectError& error) {
    EXPECT_NE(std::string(error.what()).find("has been destroyed"), std::string::npos) << error.what();
  }
  // SetUp loaded a new scene and the child was not a root, so destroying the parent leaves no
  // roots.
  EXPECT_EQ(Host::SceneManager::GetActiveScene().rootCount(), 0);
}

TEST_F(SceneGraph, DestroyOfAComponentOrWithDelay) {
  auto object = GameObject::Create("Timed");
  auto recorder = AddRecorder(object, "r");
  Take();
  Host::Destroy(recorder);
  // Destroy only queues the component; the handle stays valid until the flush.
  EXPECT_TRUE(recorder);
  Host::Lifecycle::FlushDestroys(Host::Time::time());
  EXPECT_FALSE(recorder);
  EXPECT_TRUE(object);
  // The one component left is the object's transform.
  EXPECT_EQ(object->componentCount(), 1u);
  EXPECT_EQ(Take(), (Steps{"r.OnDisable", "r.OnDestroy"}));

  // The time is read once and the flush times are derived from it, so the test needs no waiting.
  // With a delay of 1, a flush at now + 0.5 keeps the object and one at exactly now + 1 removes
  // it: the due time is inclusive.
  const float now = Host::Time::time();
  Host::Destroy(object, 1.0f);
  Host::Lifecycle::FlushDestroys(now + 0.5f);
  EXPECT_TRUE(object);
  Host::Lifecycle::FlushDestroys(now + 1.0f);
  EXPECT_FALSE(object);

  DzTest::ConsoleCapture console;
  auto other = GameObject::Create("Other");
  // A transform can't be removed on its own. The request is reported on the console and the object
  // stays, without an exception.
  Host::DestroyImmediate(Ref<Host::Component>(other->transform()));
  EXPECT_TRUE(other);
  EXPECT_TRUE(console.Contains("Destroying the Transform of 'Other' is not allowed"));
}

// Changes the graph from inside a running Update pass: a destroys b, creates a new object and
// throws, then c destroys itself. The pass has to go on over all of this, and freed memory must
// not be touched by hooks still running.
TEST_F(SceneGraph, PassesSurviveHooksThatDestroyCreateAndThrow) {
  DzTest::ConsoleCapture console;
  auto a = GameObject::Create("A");
  auto b = GameObject::Create("B");
  auto c = GameObject::Create("C");
  auto ra = AddRecorder(a, "a");
  auto rb = AddRecorder(b, "b");
  auto rc = AddRecorder(c, "c");
  Ref<GameObject> spawned;
  ra->onUpdate = [&](Recorder&) {
    Host::DestroyImmediate(b);
    if (!spawned) {
      spawned = GameObject::Create("Spawned");
      AddRecorder(spawned, "s");
    }
    // Thrown after the other work, so the destruction of b and the new object stand; only the rest
    // of this hook is lost, and the pass logs the message together with the hook and object name.
    throw std::runtime_error("update failed");
  };
  int destructedDuringHook = -1;
  rc->onUpdate = [&](Recorder& self) {
    // Destroying its own object mid-hook: the behaviour lives on until the pass is over.
    const int before = Destructions();
    Host::DestroyImmediate(Ref<GameObject>(self.gameObject()));
    // Must be 0. The function being run is itself a member of this recorder, so freeing the
    // recorder here would destroy the function during its own call.
    destructedDuringHook = Destructions() - before;
  };
  const int destructionsBefore = Destructions();
  Frame();
  const auto first = Take();
  // b had its turn after a, so being destroyed by a's hook keeps its Update from running.
  EXPECT_EQ(std::count(first.begin(), first.end(), "b.Update"), 0);
  EXPECT_EQ(std::count(first.begin(), first.end(), "c.Update"), 1) << "a throwing does not stop the others";
  EXPECT_EQ(std::count(first.begin(), first.end(), "c.OnDestroy"), 1);
  EXPECT_FALSE(rc);
  EXPECT_EQ(destructedDuringHook, 0);
  // The handles rb and rc are still in scope, yet both recorders are freed, which shows again that
  // handles don't own their targets. The recorders of a and the spawned object remain.
  EXPECT_EQ(Destructions() - destructionsBefore, 2) << "b and c are freed once the pass is over";
  EXPECT_EQ(std::count(first.begin(), first.end(), "s.Update"), 0) << "created during Update: starts next frame";
  EXPECT_TRUE(console.Contains("update failed"));
  EXPECT_TRUE(console.Contains("Update on 'A'"));

  // Empties the action, so the second frame neither throws nor destroys anything and shows only
  // what the spawned object does.
  ra->onUpdate = nullptr;
  Frame();
  const auto second = Take();
  EXPECT_EQ(std::count(second.begin(), second.end(), "s.Start"), 1);
  EXPECT_EQ(std::count(second.begin(), second.end(), "s.Update"), 1);
}

// Checks that hooks follow the effective state, which combines an object's own flag with those of
// its ancestors.
TEST_F(SceneGraph, SetActiveCascadesThroughTheHierarchy) {
  auto root = GameObject::Create("Root");
  auto middle = GameObject::Create("Middle");
  auto leaf = GameObject::Create("Leaf");
  auto off = GameObject::Create("Off");
  middle->transform()->SetParent(root->transform());
  leaf->transform()->SetParent(middle->transform());
  off->transform()->SetParent(middle->transform());
  // Turned off by its own flag before its recorder is added, so that recorder hasn't had Awake
  // yet. It therefore stays silent while the root is switched off and on below.
  off->SetActive(false);
  AddRecorder(middle, "middle");
  AddRecorder(leaf, "leaf");
  AddRecorder(off, "off");
  Take();

  root->SetActive(false);
  EXPECT_EQ(Take(), (Steps{"middle.OnDisable", "leaf.OnDisable"}));
  // Switching the root off leaves the leaf's own flag true; only its state in the hierarchy
  // changes. That is why the leaf comes back by itself with the root.
  EXPECT_TRUE(leaf->activeSelf());
  EXPECT_FALSE(leaf->activeInHierarchy());

  root->SetActive(true);
  EXPECT_EQ(Take(), (Steps{"middle.OnEnable", "leaf.OnEnable"}));
  off->SetActive(true);
  // First activation, so Awake precedes OnEnable. The siblings and parent, already active, get
  // nothing.
  EXPECT_EQ(Take(), (Steps{"off.Awake", "off.OnEnable"}));

  // Moving under an inactive parent deactivates; the component search skips inactive objects unless asked.
  auto shelf = GameObject::Create("Shelf");
  shelf->SetActive(false);
  leaf->transform()->SetParent(shelf->transform());
  EXPECT_EQ(Take(), Steps{"leaf.OnDisable"});
  EXPECT_FALSE(shelf->GetComponentInChildren<Recorder>());
  EXPECT_EQ(shelf->GetComponentInChildren<Recorder>(true)->label, "leaf");
  // The recorders of middle and off; leaf now belongs to the shelf.
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 2u);
}

// The second argument of SetParent picks what is preserved: true keeps the world placement and
// recomputes the local values, false keeps the local values and lets the world placement change.
TEST_F(SceneGraph, SetParentKeepsWorldPlacementOrLocalValues) {
  auto parent = GameObject::Create("Parent");
  // The parent sits at x = 10, is turned 90 degrees about z and doubles sizes, so position,
  // rotation and scale each leave a visible trace in the results.
  parent->transform()->set_position({10, 0, 0});
  parent->transform()->set_localEulerAngles({0, 0, 90});
  parent->transform()->set_localScale({2, 2, 2});

  auto kept = GameObject::Create("Kept");
  kept->transform()->set_position({10, 4, 0});
  kept->transform()->SetParent(parent->transform(), true);
  ExpectNear(kept->transform()->position(), {10, 4, 0});
  ExpectNear(kept->transform()->localPosition(), {2, 0, 0});  // 4 up = 2 along the turned, doubled x axis
  // A world scale of 1 under a parent of scale 2 needs a local scale of 1 / 2.
  ExpectNear(kept->transform()->localScale(), {0.5f, 0.5f, 0.5f});
  EXPECT_NEAR(Host::Quaternion::Angle(kept->transform()->rotation(), Host::Quaternion::identity()), 0, 1e-3);

  auto moved = GameObject::Create("Moved");
  moved->transform()->set_localPosition({1, 0, 0});
  moved->transform()->SetParent(parent->transform(), false);
  ExpectNear(moved->transform()->localPosition(), {1, 0, 0});
  // Local (1, 0, 0) doubles to (2, 0, 0), turns to (0, 2, 0) and moves by the parent's (10, 0, 0)
  // to (10, 2, 0).
  ExpectNear(moved->transform()->position(), {10, 2, 0});
  ExpectNear(moved->transform()->InverseTransformPoint(moved->transform()->TransformPoint({3, -1, 2})), {3, -1, 2});

  moved->transform()->SetParent(nullptr, true);
  ExpectNear(moved->transform()->position(), {10, 2, 0});
  // Once detached, the scale inherited from the parent has to become the object's own, or it would
  // shrink back to 1.
  ExpectNear(moved->transform()->lossyScale(), {2, 2, 2});
  EXPECT_EQ(moved->scene(), Host::SceneManager::GetActiveScene());

  DzTest::ConsoleCapture console;
  // Kept is a child of parent, so this would close a loop. The call is refused with a console
  // message and the parent stays a root.
  parent->transform()->SetParent(kept->transform());
  EXPECT_EQ(parent->transform()->parent(), nullptr);
  EXPECT_TRUE(console.Contains("descendants"));
}

TEST_F(SceneGraph, ChildrenKeepSiblingOrderAndPathsFindThem) {
  auto root = GameObject::Create("Root");
  std::vector<Ref<GameObject>> children;
  for (const char* name : {"A", "B", "C"}) {
    children.push_back(GameObject::Create(name));
    children.back()->transform()->SetParent(root->transform(), false);
  }
  auto grandchild = GameObject::Create("Deep");
  grandchild->transform()->SetParent(children[1]->transform());
  Host::Transform* t = root->transform();
  // From A, B, C, index 0 gives C, A, B; moving C last gives A, B, C; moving A last gives B, C, A.
  children[2]->transform()->SetSiblingIndex(0);
  children[2]->transform()->SetAsLastSibling();
  children[0]->transform()->SetAsLastSibling();
  ASSERT_EQ(t->childCount(), 3);
  EXPECT_EQ(t->GetChild(0)->gameObject()->name(), "B");
  EXPECT_EQ(t->GetChild(2)->gameObject()->name(), "A");
  EXPECT_EQ(children[0]->transform()->GetSiblingIndex(), 2);
  // Valid indexes are 0 to childCount() - 1; 3 is the first one past the end.
  EXPECT_THROW(t->GetChild(3), std::out_of_range);
  EXPECT_EQ(t->Find("B/Deep"), Ref<Host::Transform>(grandchild->transform()));
  EXPECT_EQ(t->Find(""), Ref<Host::Transform>(t));
  EXPECT_FALSE(t->Find("B/Nope"));
  // Find matches one level per path segment and doesn't search deeper, so a grandchild needs its
  // parent's name in front.
  EXPECT_FALSE(t->Find("Deep"));
}

// Works through the rect arithmetic: the size is the parent's span between the anchors plus
// sizeDelta, and the position is measured from the anchors to the pivot.
TEST_F(SceneGraph, RectTransformAnchorsPlaceAndSizeRects) {
  auto canvas = GameObject::Create("Canvas", true);
  auto* root = dynamic_cast<Host::RectTransform*>(canvas->transform());
  ASSERT_NE(root, nullptr);
  root->set_sizeDelta({400, 300});
  // With the pivot in the centre, a 400 by 300 rect starts at (-200, -150).
  EXPECT_EQ(root->rect(), (Host::Rect{-200, -150, 400, 300}));

  auto panel = GameObject::Create("Panel", true);
  auto* stretched = dynamic_cast<Host::RectTransform*>(panel->transform());
  stretched->SetParent(root, false);
  stretched->set_anchorMin({0, 0});
  stretched->set_anchorMax({1, 1});
  stretched->set_sizeDelta({-20, -40});
  // The anchors span the whole parent, so sizeDelta is a difference: 400 - 20 = 380 and 300 - 40 =
  // 260, again centred.
  EXPECT_EQ(stretched->rect(), (Host::Rect{-190, -130, 380, 260}));
  EXPECT_EQ(stretched->offsetMin(), (Vector2{10, 20}));
  EXPECT_EQ(stretched->offsetMax(), (Vector2{-10, -20}));
  // Moves only the lower left corner. The right edge stays 10 inside the parent, so the width
  // becomes 400 - 10 = 390.
  stretched->set_offsetMin({0, 0});
  EXPECT_EQ(stretched->rect().width, 390);
  EXPECT_EQ(stretched->offsetMax(), (Vector2{-10, -20}));

  auto badge = GameObject::Create("Badge", true);
  auto* corner = dynamic_cast<Host::RectTransform*>(badge->transform());
  corner->SetParent(root, false);
  corner->set_anchorMin({0, 1});
  corner->set_anchorMax({0, 1});
  corner->set_pivot({0, 1});
  corner->set_sizeDelta({50, 20});
  corner->set_anchoredPosition({10, -10});
  // The anchor is the parent's upper left corner (-200, 150); adding (10, -10) gives (-190, 140),
  // which is also the rect's own upper left corner because of its pivot.
  ExpectNear(corner->localPosition(), {-190, 140, 0});
  Vector3 corners[4];
  // Fills four corners, the lower left at index 0 and the upper right at index 2. From the pivot
  // (-190, 140) the rect reaches 50 right and 20 down.
  corner->GetWorldCorners(corners);
  ExpectNear(corners[0], {-190, 120, 0});
  ExpectNear(corners[2], {-140, 140, 0});
  // Setting the local position works back to the anchored one: (0, 0) - (-200, 150) = (200, -150).
  corner->set_localPosition({0, 0, 0});
  EXPECT_EQ(corner->anchoredPosition(), (Vector2{200, -150}));

  // The anchors now span half of the parent's 400, so a width of 250 needs a sizeDelta of 250 -
  // 200 = 50.
  corner->set_anchorMax({0.5f, 1});
  corner->SetSizeWithCurrentAnchors(Host::RectTransform::Axis::Horizontal, 250);
  EXPECT_EQ(corner->sizeDelta().x, 50);
  EXPECT_EQ(corner->rect().width, 250);
}

// An object has one transform, so adding a RectTransform swaps the existing one. Handles to the
// old transform end, while placement and children carry over to the new one.
TEST_F(SceneGraph, AddingARectTransformReplacesThePlainOne) {
  auto object = GameObject::Create("Widget");
  auto child = GameObject::Create("Child");
  child->transform()->SetParent(object->transform());
  object->transform()->set_localPosition({3, 4, 5});
  Ref<Host::Transform> old = object->transform();
  auto rect = object->AddComponent<Host::RectTransform>();
  ASSERT_TRUE(rect);
  EXPECT_FALSE(old);
  EXPECT_EQ(object->transform(), rect.get());
  ExpectNear(rect->localPosition(), {3, 4, 5});
  EXPECT_EQ(child->transform()->parent(), rect.get());
  EXPECT_EQ(object->GetComponent<Host::Transform>(), Ref<Host::Transform>(rect));

  DzTest::ConsoleCapture console;
  // The object already has a RectTransform; a second is refused with an empty handle and a console
  // message.
  EXPECT_FALSE(object->AddComponent<Host::RectTransform>());
  EXPECT_TRUE(console.Contains("exactly one transform"));
}

TEST_F(SceneGraph, SceneLoadsKeepOnlySurvivors) {
  std::vector<std::string> events;
  // The listeners capture the local event list by reference, so the returned ids are kept to
  // remove them before the test ends.
  const int loaded = Host::SceneManager::AddSceneLoaded(
      [&](Host::Scene scene, Host::LoadSceneMode) { events.push_back("loaded " + scene.name()); });
  const int changed = Host::SceneManager::AddActiveSceneChanged(
      [&](Host::Scene from, Host::Scene to) { events.push_back("changed " + from.name() + ">" + to.name()); });

  auto local = GameObject::Create("Local");
  auto kept = GameObject::Create("Kept");
  auto keptChild = GameObject::Create("KeptChild");
  keptChild->transform()->SetParent(kept->transform());
  AddRecorder(local, "local");
  // Moves the object with its children into a scene of its own, which later loads leave alone.
  Host::DontDestroyOnLoad(kept);
  {
    DzTest::ConsoleCapture console;
    Host::DontDestroyOnLoad(keptChild);
    EXPECT_TRUE(console.Contains("only works for root objects"));
  }
  EXPECT_EQ(kept->scene().name(), "DontDestroyOnLoad");
  EXPECT_EQ(keptChild->scene(), kept->scene());
  const Host::Scene before = Host::SceneManager::GetActiveScene();
  Take();

  const Host::Scene next = Host::SceneManager::LoadScene("Next");
  EXPECT_EQ(Take(), (Steps{"local.OnDisable", "local.OnDestroy"}));
  EXPECT_FALSE(local);
  EXPECT_TRUE(kept);
  EXPECT_TRUE(keptChild);
  // The handle to the replaced scene still works: it reports the scene as unloaded but keeps its
  // name.
  EXPECT_FALSE(before.isLoaded());
  EXPECT_EQ(before.name(), "Test");
  EXPECT_EQ(Host::SceneManager::GetActiveScene(), next);
  EXPECT_EQ(events, (std::vector<std::string>{"changed Test>Next", "loaded Next"}));
  EXPECT_EQ(GameObject::Create("Fresh")->scene(), next);
  // Without this, the LoadScene call in a later SetUp would write into a list that no longer
  // exists.
  Host::SceneManager::RemoveSceneLoaded(loaded);
  Host::SceneManager::RemoveActiveSceneChanged(changed);
}

TEST_F(SceneGraph, TouchingTheGraphFromAnotherThreadThrows) {
  GameObject::Create("Main");  // the main thread is the one that uses the graph
  bool threw = false;
  // The exception is caught inside the thread, because one that escapes a std::thread ends the
  // program. The plain bool is enough, since it is read only after join().
  std::thread worker([&] {
    try {
      GameObject::Create("Worker");
    } catch (const Host::Exception&) {
      threw = true;
    }
  });
  worker.join();
  EXPECT_TRUE(threw);
}

// Different angle triples can describe the same rotation, so the test converts back to a rotation
// and compares those, not the angles themselves.
TEST(Quaternion, EulerAnglesRoundTrip) {
  const std::vector<Vector3> table = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {80, 200, 330}, {300, 15, 100}};
  for (const auto& angles : table) {
    const auto rotation = Host::Quaternion::Euler(angles);
    const auto back = Host::Quaternion::Euler(rotation.eulerAngles());
    EXPECT_NEAR(Host::Quaternion::Angle(rotation, back), 0, 0.05) << angles.x << "," << angles.y << "," << angles.z;
  }
  // Z first, then X, then Y: a point on the x axis turned 90 about Z lands on y; then 90 about X lands on z.
  ExpectNear(Host::Quaternion::Euler(90, 0, 90) * Vector3{1, 0, 0}, {0, 0, 1});
  ExpectNear(Host::Quaternion::Euler(0, 0, 90).eulerAngles(), {0, 0, 90}, 1e-3f);
}

// A half-height of 5 over 500 pixels gives 50 pixels per unit, and the 2:1 shape gives a
// half-width of 10. The z result is the distance from the camera, here 10.
TEST_F(SceneGraph, CameraMapsWorldPointsToPixels) {
  auto object = GameObject::Create("UICamera");
  object->transform()->set_position({0, 0, -10});
  auto camera = object->AddComponent<Host::Camera>();
  camera->SetPixelSize(1000, 500);
  camera->set_orthographic(true);
  camera->set_orthographicSize(5);
  ExpectNear(camera->WorldToScreenPoint({0, 0, 0}), {500, 250, 10});
  ExpectNear(camera->WorldToScreenPoint({10, 5, 0}), {1000, 500, 10});
  // The reverse: 250 pixels left of the centre is -5, 125 below is -2.5, and depth 10 from z = -10
  // gives 0.
  ExpectNear(camera->ScreenToWorldPoint({250, 125, 10}), {-5, -2.5f, 0});

  camera->set_orthographic(false);
  camera->set_fieldOfView(90);
  // At 90 degrees the visible half-height equals the distance, so a point 10 up at distance 10
  // lies on the upper edge, 1 in viewport units.
  ExpectNear(camera->WorldToViewportPoint({0, 10, 0}), {0.5f, 1, 10});
}

}  // namespace
