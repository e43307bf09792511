// The JSON form of described records: missing members keep defaults, and whole-number fields take only
// whole numbers they can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "host/scene/Fields.h"

namespace {

// The defaults are all different and non-zero, so a field that kept its default cannot be mistaken
// for one that was zeroed or mixed up with another.
struct Counts {
  std::int32_t small = 7;
  std::uint32_t unsignedCount = 8;
  std::int64_t big = 9;
  double ratio = 0.5;
  // This one listing of names and members serves both reading from JSON and writing to it.
  template <class V>
  void Fields(V& v) {
    v("small", small);
    v("unsignedCount", unsignedCount);
    v("big", big);
    v("ratio", ratio);
  }
};

TEST(FieldsJsonTest, WholeNumberFieldsRefuseWhatTheyCannotHoldExactly) {
  struct Case {
    const char* json;
    bool reads;
  };
  // The values sit at the edges: 2147483647 is the largest 32-bit signed number and -2147483649 is
  // one below the smallest, while 4000000000 fits only the unsigned field. A whole 2 is fine for a
  // double, but 1e30 is beyond 64 bits and the string "5" is not converted.
  for (const Case& test : {Case{R"({"small": 5, "unsignedCount": 4000000000, "big": -9000000000, "ratio": 2})", true},
                           Case{R"({"small": 2147483647, "unsignedCount": 0})", true},
                           Case{R"({"small": 1.5})", false}, Case{R"({"small": 3000000000})", false},
                           Case{R"({"small": -2147483649})", false}, Case{R"({"unsignedCount": -1})", false},
                           Case{R"({"big": 1e30})", false}, Case{R"({"small": "5"})", false}}) {
    SCOPED_TRACE(test.json);
    Counts counts;
    if (test.reads) {
      EXPECT_NO_THROW(nlohmann::json::parse(test.json).get_to(counts));
    } else {
      // Numbers out of range are reported as a type error too, not with the library's separate
      // out_of_range exception.
      EXPECT_THROW(nlohmann::json::parse(test.json).get_to(counts), nlohmann::json::type_error);
    }
  }
}

TEST(FieldsJsonTest, MissingAndNullMembersKeepTheDefaultsAndValuesRoundTrip) {
  Counts counts;
  // A null member and an absent one are treated alike: "small" stays 7 and "unsignedCount" stays
  // 8.
  nlohmann::json::parse(R"({"small": null, "big": 12})").get_to(counts);
  EXPECT_EQ(counts.small, 7);
  EXPECT_EQ(counts.unsignedCount, 8u);
  EXPECT_EQ(counts.big, 12);
  const Counts copy = nlohmann::json(counts).get<Counts>();
  EXPECT_EQ(copy.big, 12);
  EXPECT_DOUBLE_EQ(copy.ratio, 0.5);
}

}  // namespace
