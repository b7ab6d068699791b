#pragma once
// Field-by-field equality of two descriptor trees, for tests of what a reader builds
// against what the test builds in code. The answer is empty when the trees are equal,
// else the path to the first difference and both values:
//
//   EXPECT_EQ(DescriptorDifference(*expectedRCPtr, *loadedRCPtr), "");
//   // skins[0](Main).controls[0](main).skin.children[1](knob).layout.y.size.relOffset: 2 != 1.5
//
// Values are compared, never object identity: the interned looks, parts and colorizers of
// two trees may or may not be the same objects. Null and present differ; an empty look
// list differs from none. The application's font and current locale, string tables'
// entries (help and every locale) and their locale settings all count.
//
// Threading: the test's thread only.
#include <string>

namespace QS {
class LApplicationDescriptor;
class LAppSkin;
class LControlDescriptor;
class LLookDescriptorBase;
class LNonClientList;
class LVisualPartDescriptor;
} // namespace QS

namespace TestSupport {

std::string DescriptorDifference(const QS::LApplicationDescriptor& expected, const QS::LApplicationDescriptor& actual);
std::string DescriptorDifference(const QS::LAppSkin& expected, const QS::LAppSkin& actual);
std::string DescriptorDifference(const QS::LControlDescriptor& expected, const QS::LControlDescriptor& actual);
std::string DescriptorDifference(const QS::LLookDescriptorBase& expected, const QS::LLookDescriptorBase& actual);
std::string DescriptorDifference(const QS::LNonClientList& expected, const QS::LNonClientList& actual);
std::string DescriptorDifference(const QS::LVisualPartDescriptor& expected, const QS::LVisualPartDescriptor& actual);

} // namespace TestSupport
