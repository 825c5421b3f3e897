// libFuzzer target for the preset reader: any text is either refused or
// applied with clamps, and an applied model writes a document that reloads
// cleanly (ok, no warnings).
#include "core/PresetDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace zib::velka;
    const std::string text (reinterpret_cast<const char*> (data), size);

    Model model;
    model.applyConfig (configDoubles());
    const PresetResult result = loadPresetText (model, text);
    if (! result.ok)
        return 0;

    Model reloaded;
    const PresetResult again = loadPresetText (reloaded, savePresetText (model));
    if (! again.ok || ! again.warnings.empty())
        std::abort();
    return 0;
}
