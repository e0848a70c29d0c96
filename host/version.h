#pragma once
// One constant for the title, the access state, the crash record, the version
// suffix of remote commands, the update flows and the page template.
namespace zdl {
inline constexpr const char* kProduct = "Zandrel";
inline constexpr const char* kVersion = "0.15.0";
inline constexpr const char* kBuildStamp = "20261114-1428";
}  // namespace zdl
