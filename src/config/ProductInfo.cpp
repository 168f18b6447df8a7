#include "config/ProductInfo.h"

#include "platform/PathSeparator.h"

namespace cm::config {

ProductInfo FillProductInfo()
{
    ProductInfo info;
    info.productCode = "Cindermoor";
    info.companyName = "Zelkor";
    info.productName = "Cindermoor";
    info.homePage = "https://www.zelkor.com/cindermoor/";
    info.supportEmail = "support@zelkor.com";
    // Appended to the executable folder, which ends in a separator already: the doubled
    // separator is harmless.
    // The manual is HTML on every system: it opens in the browser, with no help viewer needed.
    info.helpFile = std::string(1, platform::kPathSeparator) + "Help.html";
    return info;
}

}  // namespace cm::config
