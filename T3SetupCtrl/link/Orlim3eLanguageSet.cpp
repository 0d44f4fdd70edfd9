// Orlim3eSetup's language set: all 24 languages, and files that fill the class-wide tables. This
// file defines nothing else, so a program that links its own set never pulls it from the library.
#include "T3SetupCtrl/link/LanguageSet.h"

namespace {

constexpr LanguageSet kSet = {LANG_COUNT, LanguageData::TRAY_ICON_COUNT, LanguageData::CONFIGURATION_COUNT,
                              LanguageData::CALIBRATION_COUNT, LanguageData::MESSAGE_BOX_COUNT};
static_assert(fitsLanguageData(kSet));

}  // namespace

const LanguageSet& programLanguageSet()
{
    return kSet;
}
