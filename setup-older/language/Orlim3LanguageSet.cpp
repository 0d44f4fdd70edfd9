// Orlim3Setup's language set: the 23 languages before Hebrew, and the smaller files of the older
// program (T1-T11, C1-C29, CW1-CW3, M1-M20). Linked with those files as orlim3_language_resources
// (resources/CMakeLists.txt); it takes the place of the newer program's set in the common library.
#include "T3SetupCtrl/link/LanguageSet.h"

namespace {

constexpr LanguageSet kSet = {LANG_HEB, 11, 29, 3, 20};
static_assert(fitsLanguageData(kSet));

}  // namespace

const LanguageSet& programLanguageSet()
{
    return kSet;
}
