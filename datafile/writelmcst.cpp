/*
 * Adds model constants to a data file that is already open. One stay in define mode covers both
 * the start-date variables and the global attributes; the start values follow once it has ended.
 */
#include "datafile/writelmcst.hpp"

#include <array>
#include <string_view>

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/nc_ops.hpp"

namespace tonguescan {

void writelmcst(int file_id, int nx, int ny, int nz, float pollon, float pollat, float lonmin, float lonmax,
                float latmin, float latmax, float dellon, float dellat, int dattyp, int datver, int cstver, float psref,
                float tstar, float tbeta, float pintf, float p0top, std::span<const int> start_date) {
  constexpr std::array<std::string_view, 4> start_names{"starty", "startm", "startd", "starth"};
  // Tested before redef, so a refused call leaves the file in the mode it was in.
  if (start_date.size() < start_names.size()) {
    report_caller_array_too_small("writelmcst");
    return;
  }
  nc::redef(file_id);

  std::array<nc::VarNum, 4> start_vars{};
  std::array<bool, 4> defined{};
  for (std::size_t k = 0; k < start_names.size(); ++k) {
    // The empty dimension list makes each variable a scalar. The result is remembered because the
    // number in start_vars[k] is meaningful only if the definition succeeded.
    defined[k] = nc::def_var(file_id, start_names[k], nc::Type::int32, {}, start_vars[k]) == 0;
  }

  // Both helpers attach to the file as a whole rather than to a variable, and they drop the
  // status, so one failed attribute does not keep the later ones from being tried.
  auto put_int = [&](std::string_view name, int value) { nc::put_att_int(file_id, nc::global, name, value); };
  auto put_float = [&](std::string_view name, float value) { nc::put_att_float(file_id, nc::global, name, value); };
  put_int("nx", nx);
  put_int("ny", ny);
  put_int("nz", nz);
  put_float("pollon", pollon);
  put_float("pollat", pollat);
  put_float("lonmin", lonmin);
  put_float("lonmax", lonmax);
  put_float("latmin", latmin);
  put_float("latmax", latmax);
  put_float("dellon", dellon);
  put_float("dellat", dellat);
  put_int("dattyp", dattyp);
  put_int("datver", datver);
  put_int("cstver", cstver);
  put_float("psref", psref);
  put_float("tstar", tstar);
  put_float("tbeta", tbeta);
  put_float("pintf", pintf);
  put_float("p0top", p0top);
  // The start values below need data mode, while new variables and attributes needed define mode.
  nc::enddef(file_id);

  for (std::size_t k = 0; k < start_names.size(); ++k) {
    // A scalar has no axes, hence the empty index. Skipping undefined entries keeps a value from
    // going to a variable number that was not assigned here.
    if (defined[k]) nc::put_var1_int(file_id, start_vars[k], {}, start_date[k]);
  }
}

}  // namespace tonguescan
