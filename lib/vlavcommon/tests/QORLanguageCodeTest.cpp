/*
 * Checks that ISO2QORLangCode turns ISO language tags into three-letter codes and falls back to
 * ENG when no prefix matches.
 */
#include "vlavcommon/QORLanguageCode.h"

#include <gtest/gtest.h>

namespace {

TEST(QORLanguageCode, MapsByTheFirstMatchingPrefix)
{
    // Case matters, so "DE" gives ENG. "pt" and "zh" give ENG too, as they lack the region or
    // script that decides, while "ro" needs none.
    struct Case {
        const char* iso;
        const char* qor;
    } cases[] = {
        {"en_US", "ENU"}, {"en-US", "ENU"},   {"en_GB", "ENG"},      {"en", "ENG"},        {"de_DE", "GER"},
        {"fr_CA", "FRC"}, {"fr_FR", "FRA"},   {"es_US", "EUS"},      {"es_MX", "ESN"},     {"zh_Hans_CN", "CHN"},
        {"zh-TW", "TPE"}, {"zh_Hant", "TPE"}, {"pt_BR", "BRA"},      {"pt-PT", "PTG"},     {"pt", "ENG"},
        {"zh", "ENG"},    {"DE", "ENG"},      {"", "ENG"},           {"d", "ENG"},         {"ja_JP", "JAP"},
        {"ro", "ROM"},    {"nl_BE", "DUT"},   {"xx_YY", "ENG"},      {"ru_RU", "RUS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QORLanguageCode::ISO2QORLangCode(c.iso), c.qor) << c.iso;
}

} // namespace
