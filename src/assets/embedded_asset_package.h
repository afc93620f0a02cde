#pragma once
// The asset package built from the web export (library halvorine_assets_embedded).
#include "assets/asset_package.h"

namespace halvorine::assets {

const AssetPackage& embedded_asset_package();

}  // namespace halvorine::assets
