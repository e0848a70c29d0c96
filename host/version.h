#pragma once
// One constant for the title, the access state, the crash record, the version
// suffix of remote commands, the update flows and the page template.
namespace zdl {
inline constexpr const char* kProduct = "Zandrel";
// Defined in version.cpp, alone there, so that a build can link the same
// objects under another version (the update tests build a later one).
extern const char* const kVersion;
inline constexpr const char* kBuildStamp = "20261114-1428";
}  // namespace zdl
