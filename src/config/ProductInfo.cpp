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
#ifdef _WIN32
    info.helpFile = "\\Help.chm";
#else
    info.helpFile = "/Help.html";  // the manual is HTML where no help viewer for .chm files is at hand
#endif
    return info;
}

}  // namespace cm::config
