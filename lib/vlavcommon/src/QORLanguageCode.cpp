/*
 * Turns a language tag into a three-letter code by testing its start against an ordered prefix
 * table, with "ENG" for whatever the table does not cover.
 */
#include "vlavcommon/QORLanguageCode.h"

#include <initializer_list>

namespace {

struct Mapping {
    std::initializer_list<const char*> prefixes;
    const char* code;
};

// Tested in this order: a region-specific prefix precedes its bare language.
const Mapping Mappings[] = {
    {{"de"}, "GER"},
    {{"en-US", "en_US"}, "ENU"},
    {{"en"}, "ENG"},
    {{"es-US", "es_US"}, "EUS"},
    {{"es"}, "ESN"},
    {{"fr-CA", "fr_CA"}, "FRC"},
    {{"fr"}, "FRA"},
    {{"it"}, "ITA"},
    {{"nl"}, "DUT"},
    {{"pl"}, "POL"},
    {{"hu"}, "HUN"},
    {{"ro"}, "ROM"},
    {{"pt-PT", "pt_PT"}, "PTG"},
    {{"pt-BR", "pt_BR"}, "BRA"},
    {{"zh-CN", "zh_CN", "zh_Hans"}, "CHN"},
    {{"zh-TW", "zh_TW", "zh_Hant"}, "TPE"},
    {{"ja"}, "JAP"},
    {{"tr"}, "TUR"},
    {{"ru"}, "RUS"},
};

constexpr const char* DefaultCode = "ENG";

} // namespace

std::string QORLanguageCode::ISO2QORLangCode(const std::string& code)
{
    if (code.size() < 2)
        return DefaultCode;
    // The first match wins and case counts: "en-GB" misses "en-US" and "en_US", then matches "en"
    // and gives "ENG". A bare "pt" matches neither regional entry and gets the default.
    for (const Mapping& mapping : Mappings)
        for (const char* prefix : mapping.prefixes)
            if (code.rfind(prefix, 0) == 0)
                return mapping.code;
    return DefaultCode;
}
