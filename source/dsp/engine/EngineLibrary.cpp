// Anchor so the library always has an object file while it is being filled.
namespace zib::velka
{
int engineLibraryAnchor = 0;
}
