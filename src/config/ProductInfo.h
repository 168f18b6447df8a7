#pragma once

#include <string>

namespace cm::config {

/// What names the product; filled once at start-up.
struct ProductInfo {
    std::string productCode;  ///< prefix of the settings file names, name of the registry key
    std::string companyName;
    std::string productName;
    std::string homePage;
    std::string supportEmail;
    std::string helpFile;  ///< appended to the executable folder

    /// "Zelkor Cindermoor": the main window's caption and the application title.
    std::string caption() const { return companyName + " " + productName; }
};

ProductInfo FillProductInfo();

}  // namespace cm::config
