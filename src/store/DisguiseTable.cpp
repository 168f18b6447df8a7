#include "store/DisguiseTable.h"

namespace cm::store {

const std::array<DisguiseType, 12>& DisguiseTable()
{
    // Names and identifiers are exact, including "Printer and Faxes", "recy bin" and the
    // lower-case "11d0" of the last row.
    static constexpr std::array<DisguiseType, 12> table{{
        {'A', "My Computer", "{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        {'B', "My Documents", "{450D8FBA-AD25-11D0-98A8-0800361B1103}"},
        {'C', "Network Connections", "{992CFFA0-F557-101A-88EC-00DD010CCC48}"},
        {'D', "Control Panel", "{21EC2020-3AEA-1069-A2DD-08002B30309D}"},
        {'E', "Scheduled Tasks", "{D6277990-4C6A-11CF-8D87-00AA0060F5BF}"},
        {'F', "Printer and Faxes", "{2227A280-3AEA-1069-A2DE-08002B30309D}"},
        {'G', "\xBC\xC7\xCA\xC2\xB1\xBE", "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}"},  // 记事本
        {'H', "My Network Places", "{208D2C60-3AEA-1069-A2D7-08002B30309D}"},
        {'I', "recy bin", "{645FF040-5081-101B-9F08-00AA002F954E}"},
        {'J', "\xB9\xAB\xCE\xC4\xB0\xFC", "{85BBD920-42A0-1069-A2E4-08002B30309D}"},  // 公文包
        {'K', "Fonts", "{BD84B380-8CA2-1069-AB1D-08000948F534}"},
        {'L', "Web\xCE\xC4\xBC\xFE\xBC\xD0", "{BDEADF00-C265-11d0-BCED-00A0C90AB50F}"},  // Web文件夹
    }};
    return table;
}

std::string_view ClassIdForDisguise(std::string_view name)
{
    for (const DisguiseType& type : DisguiseTable())
        if (type.name == name)
            return type.classId;
    return {};
}

}  // namespace cm::store
