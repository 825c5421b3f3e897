// Anchor so the library always has an object file while it is being filled.
namespace zib::dsp
{
int dspLibraryAnchor = 0;
}
