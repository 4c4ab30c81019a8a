// The data-file library's routines are added beside this file.
namespace tonguescan {}
