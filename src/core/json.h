#pragma once
#include <nlohmann/json.hpp>

namespace halvorine {
// Objects keep their keys in insertion order, so records leave in their declared order.
using Json = nlohmann::ordered_json;
}  // namespace halvorine
