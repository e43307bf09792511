#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HotCodeTestSupport.h"
#include "core/IEntry.h"
#include "host/platform/HotCodeRuntime.h"

namespace DarozEzud {
namespace {

TEST(HotCodeRuntimeTest, AModuleLoadedFromMemoryListsItsClassesAndMakesFreshObjects) {
  const auto assembly = Host::HotCodeRuntime::LoadAssembly(ReadBinaryFile(DZ_TEST_GAME_MODULE));
  ASSERT_TRUE(assembly);
  std::vector<std::string> names;
  for (const auto& type : assembly->GetTypes()) names.push_back(type.FullName());
  // The vectors are compared element by element, so the order of the types is checked as well as
  // their names.
  EXPECT_EQ(names, (std::vector<std::string>{"Demo.GameEntry", "Demo.NotAnEntry", "Demo.NeedsArgument",
                                             "Demo.FailingConstructor"}));
  // Lookup takes the dotted full name. Neither the C++ spelling with colons nor the bare class
  // name finds the type.
  EXPECT_FALSE(assembly->GetType("Demo::GameEntry"));
  EXPECT_FALSE(assembly->GetType("GameEntry"));

  const Host::Type* entryType = assembly->GetType("Demo.GameEntry");
  ASSERT_TRUE(entryType);
  const auto first = entryType->CreateInstance();
  const auto second = entryType->CreateInstance();
  // Both objects are alive at this point, so different pointers prove that CreateInstance builds a
  // new one on each call.
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::dynamic_pointer_cast<IEntry>(first));

  const Host::Type* needsArgument = assembly->GetType("Demo.NeedsArgument");
  ASSERT_TRUE(needsArgument);
  // A class without a default constructor can still be found and asked about. The exception comes
  // when an object is requested.
  EXPECT_FALSE(needsArgument->HasDefaultConstructor());
  EXPECT_THROW(needsArgument->CreateInstance(), Host::MissingMethodException);
}

TEST(HotCodeRuntimeTest, EveryLoadIsAModuleOfItsOwn) {
  const Bytes framework = ReadBinaryFile(DZ_TEST_FRAMEWORK_MODULE);
  const auto first = Host::HotCodeRuntime::LoadAssembly(framework);
  const auto game = Host::HotCodeRuntime::LoadAssembly(ReadBinaryFile(DZ_TEST_GAME_MODULE));
  // The same framework bytes are loaded a second time with the game module in between. A runtime
  // that mixed up loaded libraries would show framework types in `game` or return the first
  // assembly again.
  const auto again = Host::HotCodeRuntime::LoadAssembly(framework);
  EXPECT_TRUE(first->GetType("DarozEzud.HotFix.FrameworkOnly"));
  EXPECT_TRUE(game->GetType("Demo.GameEntry"));
  EXPECT_FALSE(game->GetType("DarozEzud.HotFix.FrameworkOnly")) << "a later module must not be mistaken for an earlier one";
  EXPECT_TRUE(again->GetType("DarozEzud.HotFix.FrameworkOnly"));
  EXPECT_NE(first, again);
}

TEST(HotCodeRuntimeTest, BytesThatAreNoCodeModuleAreABadImage) {
  const Bytes game = ReadBinaryFile(DZ_TEST_GAME_MODULE);
  // From nothing to a whole library: no bytes, a header mark cut after three, foreign text, the
  // first 64 bytes of a real module, and a valid library without a type table. The literal is
  // split after \x7f because the E would otherwise be read as another hexadecimal digit.
  const std::vector<Bytes> damaged = {Bytes(), BytesOf("\x7f" "EL"), BytesOf("MZ not a library at all"),
                                      Bytes(game.begin(), game.begin() + 64), ReadBinaryFile(DZ_TEST_PLAIN_LIBRARY)};
  for (const Bytes& bytes : damaged) {
    SCOPED_TRACE(bytes.size());
    EXPECT_THROW(Host::HotCodeRuntime::LoadAssembly(bytes), Host::BadImageFormatException);
  }
}

TEST(HotCodeRuntimeTest, TypeTableNamesBecomeDottedFullNames) {
  using Names = std::vector<std::string>;
  // An empty table is valid and means no types, whereas an empty name between or after commas is
  // an error further down.
  EXPECT_EQ(Host::HotCodeRuntime::ParseTypeNames(""), Names{});
  // Spaces around a name and a leading "::" are dropped, and the remaining "::" become dots.
  EXPECT_EQ(Host::HotCodeRuntime::ParseTypeNames("Demo::A, ::Demo::Inner::B,C"), (Names{"Demo.A", "Demo.Inner.B", "C"}));
  // The comma inside the angle brackets belongs to the name and does not split it. The space after
  // it is removed, so the type has one fixed spelling.
  EXPECT_EQ(Host::HotCodeRuntime::ParseTypeNames("Demo::Box<int, long>, D"), (Names{"Demo.Box<int,long>", "D"}));
  // Two tables with an empty name and two with unbalanced brackets. Each throws instead of giving
  // a shortened list.
  for (const char* bad : {"A,,B", "A,", "Box<int", "Box>"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Host::HotCodeRuntime::ParseTypeNames(bad), Host::BadImageFormatException);
  }
}

TEST(HotCodeRuntimeTest, MetadataIsAcceptedUnlessEmpty) {
  const auto before = Host::HotCodeRuntime::MetadataImageCount();
  EXPECT_EQ(Host::HotCodeRuntime::LoadMetadataForAOTAssembly(BytesOf("image"), Host::MetadataMode::SuperSet),
            Host::LoadImageErrorCode::OK);
  EXPECT_EQ(Host::HotCodeRuntime::LoadMetadataForAOTAssembly(Bytes(), Host::MetadataMode::SuperSet),
            Host::LoadImageErrorCode::BadImageFormat);
  // The bytes are acceptable here, so the error can come only from the mode, a value cast from
  // outside the enumeration's named ones.
  EXPECT_EQ(Host::HotCodeRuntime::LoadMetadataForAOTAssembly(BytesOf("image"), static_cast<Host::MetadataMode>(7)),
            Host::LoadImageErrorCode::InvalidMode);
  // One of the three calls succeeded, and refused images are not counted.
  EXPECT_EQ(Host::HotCodeRuntime::MetadataImageCount() - before, 1u);
}

}  // namespace
}  // namespace DarozEzud
