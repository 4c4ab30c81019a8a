! The data-file library for Fortran: `use tonguescan_datafile`.
!
! Each procedure takes its routine's name and argument list, with Fortran
! types: text arguments are character(len=*) (their declared length is the
! field length), real arrays and integer arrays are assumed-size, so that a
! caller passes its own arrays of any rank, as before. Every procedure calls
! the explicit-length C entry point of its routine (datafile/datafile.h),
! which gives the contracts. Arrays carry no size: a data, level or name
! array must have room for what the file holds or the call moves.
!
! Assumes default integer and real of 32 bits (gfortran's default; not
! -fdefault-integer-8 or -fdefault-real-8).
module tonguescan_datafile
  use, intrinsic :: iso_c_binding, only: c_char, c_float, c_int
  implicit none
  private

  public :: crecdf, cdfwopn, cdfopn, clscdf, putdef, getdef, putdat, getdat, getsdat, gettimes
  public :: puttimes, getntim, getstart, putstart, getlevs, wricst, globcst, writelmcst, getgrid
  public :: getdattyp, getpole, getmc2grid, getcfn, opncdf, readcdf, getcdf, putcdf, getdim
  public :: getvars, new_gettra, strend, strbeg, tonguescan_get_options, tonguescan_set_options

  ! Bits of the error-handling option word (start value: both).
  integer, parameter, public :: tonguescan_nc_fatal = 1, tonguescan_nc_verbose = 2

  ! The fixed ierr values that the library sets itself (any other non-zero
  ! ierr is the status of the failing netCDF call).
  integer, parameter, public :: tonguescan_outside_convention = 1
  integer, parameter, public :: tonguescan_putcdf_too_many_axes = 1
  integer, parameter, public :: tonguescan_slice_variable_unknown = 1
  integer, parameter, public :: tonguescan_slice_unknown_time = 2
  integer, parameter, public :: tonguescan_getdat_level_out_of_range = 3
  integer, parameter, public :: tonguescan_getsdat_box_beyond_x = 7
  integer, parameter, public :: tonguescan_getsdat_box_beyond_y = 8
  integer, parameter, public :: tonguescan_getsdat_box_beyond_z = 9
  integer, parameter, public :: tonguescan_slice_time_axis_unreadable = 10
  integer, parameter, public :: tonguescan_slice_read_failed = 10
  integer, parameter, public :: tonguescan_crecdf_bad_argument = 10
  integer, parameter, public :: tonguescan_putdef_too_many_axes = 10
  integer, parameter, public :: tonguescan_caller_array_too_small = 11

  interface
    subroutine c_crecdf(filename, filename_length, file_id, domain_min, domain_max, ndim, &
        constants_name, constants_name_length, ierr) bind(C, name="cpp_crecdf")
      import :: c_char, c_float, c_int
      character(kind=c_char), intent(in) :: filename(*)
      integer(c_int), intent(in) :: filename_length
      integer(c_int), intent(out) :: file_id
      real(c_float), intent(in) :: domain_min(*)
      real(c_float), intent(in) :: domain_max(*)
      integer(c_int), intent(in) :: ndim
      character(kind=c_char), intent(in) :: constants_name(*)
      integer(c_int), intent(in) :: constants_name_length
      integer(c_int), intent(out) :: ierr
    end subroutine c_crecdf

    subroutine c_cdfwopn(filename, filename_length, file_id, ierr) bind(C, name="cpp_cdfwopn")
      import :: c_char, c_float, c_int
      character(kind=c_char), intent(in) :: filename(*)
      integer(c_int), intent(in) :: filename_length
      integer(c_int), intent(out) :: file_id
      integer(c_int), intent(out) :: ierr
    end subroutine c_cdfwopn

    subroutine c_cdfopn(filename, filename_length, file_id, ierr) bind(C, name="cpp_cdfopn")
      import :: c_char, c_float, c_int
      character(kind=c_char), intent(in) :: filename(*)
      integer(c_int), intent(in) :: filename_length
      integer(c_int), intent(out) :: file_id
      integer(c_int), intent(out) :: ierr
    end subroutine c_cdfopn

    subroutine c_clscdf(file_id, ierr) bind(C, name="cpp_clscdf")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      integer(c_int), intent(out) :: ierr
    end subroutine c_clscdf

    subroutine c_putdef(file_id, var_name, var_name_length, ndim, missing_value, dim_sizes, &
        var_min, var_max, stag, ierr) bind(C, name="cpp_putdef")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(in) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      integer(c_int), intent(in) :: ndim
      real(c_float), intent(in) :: missing_value
      integer(c_int), intent(in) :: dim_sizes(*)
      real(c_float), intent(in) :: var_min(*)
      real(c_float), intent(in) :: var_max(*)
      real(c_float), intent(in) :: stag(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_putdef

    subroutine c_getdef(file_id, var_name, var_name_length, ndim, missing_value, dim_sizes, &
        var_min, var_max, stag, ierr) bind(C, name="cpp_getdef")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(in) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      integer(c_int), intent(out) :: ndim
      real(c_float), intent(out) :: missing_value
      integer(c_int), intent(inout) :: dim_sizes(*)
      real(c_float), intent(inout) :: var_min(*)
      real(c_float), intent(inout) :: var_max(*)
      real(c_float), intent(inout) :: stag(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_getdef

    subroutine c_putdat(file_id, var_name, var_name_length, time_value, level, data, &
        ierr) bind(C, name="cpp_putdat")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(in) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      real(c_float), intent(in) :: time_value
      integer(c_int), intent(in) :: level
      real(c_float), intent(in) :: data(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_putdat

    subroutine c_getdat(file_id, var_name, var_name_length, time_value, level, data, &
        ierr) bind(C, name="cpp_getdat")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(in) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      real(c_float), intent(in) :: time_value
      integer(c_int), intent(in) :: level
      real(c_float), intent(inout) :: data(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_getdat

    subroutine c_getsdat(file_id, var_name, var_name_length, time_value, x_start, y_start, &
        z_start, x_count, y_count, z_count, data, ierr) bind(C, name="cpp_getsdat")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(in) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      real(c_float), intent(in) :: time_value
      integer(c_int), intent(in) :: x_start
      integer(c_int), intent(in) :: y_start
      integer(c_int), intent(in) :: z_start
      integer(c_int), intent(in) :: x_count
      integer(c_int), intent(in) :: y_count
      integer(c_int), intent(in) :: z_count
      real(c_float), intent(inout) :: data(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_getsdat

    subroutine c_gettimes(file_id, time_values, time_count, ierr) bind(C, name="cpp_gettimes")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      real(c_float), intent(inout) :: time_values(*)
      integer(c_int), intent(out) :: time_count
      integer(c_int), intent(out) :: ierr
    end subroutine c_gettimes

    subroutine c_puttimes(file_id, time_values, time_count, ierr) bind(C, name="cpp_puttimes")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      real(c_float), intent(in) :: time_values(*)
      integer(c_int), intent(in) :: time_count
      integer(c_int), intent(out) :: ierr
    end subroutine c_puttimes

    subroutine c_getntim(file_id, time_count, ierr) bind(C, name="cpp_getntim")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      integer(c_int), intent(out) :: time_count
      integer(c_int), intent(out) :: ierr
    end subroutine c_getntim

    subroutine c_getstart(file_id, start_date, ierr) bind(C, name="cpp_getstart")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      integer(c_int), intent(inout) :: start_date(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_getstart

    subroutine c_putstart(file_id, start_date, ierr) bind(C, name="cpp_putstart")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      integer(c_int), intent(in) :: start_date(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_putstart

    subroutine c_getlevs(file_id, level_count, aklev, bklev, aklay, bklay, ierr) bind(C, &
        name="cpp_getlevs")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      integer(c_int), intent(out) :: level_count
      real(c_float), intent(inout) :: aklev(*)
      real(c_float), intent(inout) :: bklev(*)
      real(c_float), intent(inout) :: aklay(*)
      real(c_float), intent(inout) :: bklay(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_getlevs

    subroutine c_wricst(filename, filename_length, grid_record, aklev, bklev, aklay, bklay, &
        start_date) bind(C, name="cpp_wricst")
      import :: c_char, c_float, c_int
      character(kind=c_char), intent(in) :: filename(*)
      integer(c_int), intent(in) :: filename_length
      integer(c_int), intent(in) :: grid_record(*)
      real(c_float), intent(in) :: aklev(*)
      real(c_float), intent(in) :: bklev(*)
      real(c_float), intent(in) :: aklay(*)
      real(c_float), intent(in) :: bklay(*)
      integer(c_int), intent(in) :: start_date(*)
    end subroutine c_wricst

    subroutine c_globcst(filename, filename_length, grid_record, aklev, bklev, aklay, bklay, &
        start_date) bind(C, name="cpp_globcst")
      import :: c_char, c_float, c_int
      character(kind=c_char), intent(in) :: filename(*)
      integer(c_int), intent(in) :: filename_length
      integer(c_int), intent(in) :: grid_record(*)
      real(c_float), intent(in) :: aklev(*)
      real(c_float), intent(in) :: bklev(*)
      real(c_float), intent(in) :: aklay(*)
      real(c_float), intent(in) :: bklay(*)
      integer(c_int), intent(in) :: start_date(*)
    end subroutine c_globcst

    subroutine c_writelmcst(file_id, nx, ny, nz, pollon, pollat, lonmin, lonmax, latmin, latmax, &
        dellon, dellat, dattyp, datver, cstver, psref, tstar, tbeta, pintf, p0top, &
        start_date) bind(C, name="cpp_writelmcst")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      integer(c_int), intent(in) :: nx
      integer(c_int), intent(in) :: ny
      integer(c_int), intent(in) :: nz
      real(c_float), intent(in) :: pollon
      real(c_float), intent(in) :: pollat
      real(c_float), intent(in) :: lonmin
      real(c_float), intent(in) :: lonmax
      real(c_float), intent(in) :: latmin
      real(c_float), intent(in) :: latmax
      real(c_float), intent(in) :: dellon
      real(c_float), intent(in) :: dellat
      integer(c_int), intent(in) :: dattyp
      integer(c_int), intent(in) :: datver
      integer(c_int), intent(in) :: cstver
      real(c_float), intent(in) :: psref
      real(c_float), intent(in) :: tstar
      real(c_float), intent(in) :: tbeta
      real(c_float), intent(in) :: pintf
      real(c_float), intent(in) :: p0top
      integer(c_int), intent(in) :: start_date(*)
    end subroutine c_writelmcst

    subroutine c_getgrid(file_id, dellon, dellat, ierr) bind(C, name="cpp_getgrid")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      real(c_float), intent(out) :: dellon
      real(c_float), intent(out) :: dellat
      integer(c_int), intent(out) :: ierr
    end subroutine c_getgrid

    subroutine c_getdattyp(file_id, dattyp, ierr) bind(C, name="cpp_getdattyp")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      integer(c_int), intent(out) :: dattyp
      integer(c_int), intent(out) :: ierr
    end subroutine c_getdattyp

    subroutine c_getpole(file_id, pollon, pollat, ierr) bind(C, name="cpp_getpole")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      real(c_float), intent(out) :: pollon
      real(c_float), intent(out) :: pollat
      integer(c_int), intent(out) :: ierr
    end subroutine c_getpole

    subroutine c_getmc2grid(file_id, polx, poly, delx, shem, phi0, lam0, ierr) bind(C, &
        name="cpp_getmc2grid")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      real(c_float), intent(out) :: polx
      real(c_float), intent(out) :: poly
      real(c_float), intent(out) :: delx
      real(c_float), intent(out) :: shem
      real(c_float), intent(out) :: phi0
      real(c_float), intent(out) :: lam0
      integer(c_int), intent(out) :: ierr
    end subroutine c_getmc2grid

    subroutine c_getcfn(file_id, constants_name, constants_name_length, ierr) bind(C, &
        name="cpp_getcfn")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(inout) :: constants_name(*)
      integer(c_int), intent(in) :: constants_name_length
      integer(c_int), intent(out) :: ierr
    end subroutine c_getcfn

    subroutine c_opncdf(filename, filename_length, file_id, domain_min, domain_max, ndim, &
        var_names, var_names_length, var_count, constants_name, constants_name_length, &
        ierr) bind(C, name="cpp_opncdf")
      import :: c_char, c_float, c_int
      character(kind=c_char), intent(in) :: filename(*)
      integer(c_int), intent(in) :: filename_length
      integer(c_int), intent(out) :: file_id
      real(c_float), intent(inout) :: domain_min(*)
      real(c_float), intent(inout) :: domain_max(*)
      integer(c_int), intent(out) :: ndim
      character(kind=c_char), intent(inout) :: var_names(*)
      integer(c_int), intent(in) :: var_names_length
      integer(c_int), intent(out) :: var_count
      character(kind=c_char), intent(inout) :: constants_name(*)
      integer(c_int), intent(in) :: constants_name_length
      integer(c_int), intent(out) :: ierr
    end subroutine c_opncdf

    subroutine c_readcdf(filename, filename_length, file_id, domain_min, domain_max, ndim, &
        var_names, var_names_length, var_count, constants_name, constants_name_length, &
        ierr) bind(C, name="cpp_readcdf")
      import :: c_char, c_float, c_int
      character(kind=c_char), intent(in) :: filename(*)
      integer(c_int), intent(in) :: filename_length
      integer(c_int), intent(out) :: file_id
      real(c_float), intent(inout) :: domain_min(*)
      real(c_float), intent(inout) :: domain_max(*)
      integer(c_int), intent(out) :: ndim
      character(kind=c_char), intent(inout) :: var_names(*)
      integer(c_int), intent(in) :: var_names_length
      integer(c_int), intent(out) :: var_count
      character(kind=c_char), intent(inout) :: constants_name(*)
      integer(c_int), intent(in) :: constants_name_length
      integer(c_int), intent(out) :: ierr
    end subroutine c_readcdf

    subroutine c_getcdf(file_id, var_name, var_name_length, ndim, missing_value, dim_sizes, &
        var_min, var_max, stag, data, ierr) bind(C, name="cpp_getcdf")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(inout) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      integer(c_int), intent(out) :: ndim
      real(c_float), intent(out) :: missing_value
      integer(c_int), intent(inout) :: dim_sizes(*)
      real(c_float), intent(inout) :: var_min(*)
      real(c_float), intent(inout) :: var_max(*)
      real(c_float), intent(inout) :: stag(*)
      real(c_float), intent(inout) :: data(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_getcdf

    subroutine c_putcdf(file_id, var_name, var_name_length, ndim, missing_value, dim_sizes, &
        var_min, var_max, stag, data, ierr) bind(C, name="cpp_putcdf")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(in) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      integer(c_int), intent(in) :: ndim
      real(c_float), intent(in) :: missing_value
      integer(c_int), intent(in) :: dim_sizes(*)
      real(c_float), intent(in) :: var_min(*)
      real(c_float), intent(in) :: var_max(*)
      real(c_float), intent(in) :: stag(*)
      real(c_float), intent(in) :: data(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_putcdf

    subroutine c_getdim(file_id, var_name, var_name_length, x_size, y_size, z_size, ierr) bind(C, &
        name="cpp_getdim")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(in) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      integer(c_int), intent(out) :: x_size
      integer(c_int), intent(out) :: y_size
      integer(c_int), intent(out) :: z_size
      integer(c_int), intent(out) :: ierr
    end subroutine c_getdim

    subroutine c_getvars(file_id, var_count, var_names, var_names_length, ierr) bind(C, &
        name="cpp_getvars")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      integer(c_int), intent(out) :: var_count
      character(kind=c_char), intent(inout) :: var_names(*)
      integer(c_int), intent(in) :: var_names_length
      integer(c_int), intent(out) :: ierr
    end subroutine c_getvars

    subroutine c_new_gettra(file_id, var_name, var_name_length, series_index, series_length, &
        data, ierr) bind(C, name="cpp_new_gettra")
      import :: c_char, c_float, c_int
      integer(c_int), intent(in) :: file_id
      character(kind=c_char), intent(in) :: var_name(*)
      integer(c_int), intent(in) :: var_name_length
      integer(c_int), intent(in) :: series_index
      integer(c_int), intent(in) :: series_length
      real(c_float), intent(inout) :: data(*)
      integer(c_int), intent(out) :: ierr
    end subroutine c_new_gettra

    function c_strend(text, text_length) result(position) bind(C, name="cpp_strend")
      import :: c_char, c_int
      character(kind=c_char), intent(in) :: text(*)
      integer(c_int), intent(in) :: text_length
      integer(c_int) :: position
    end function c_strend

    function c_strbeg(text, text_length) result(position) bind(C, name="cpp_strbeg")
      import :: c_char, c_int
      character(kind=c_char), intent(in) :: text(*)
      integer(c_int), intent(in) :: text_length
      integer(c_int) :: position
    end function c_strbeg

    subroutine c_get_options(options) bind(C, name="cpp_get_options")
      import :: c_int
      integer(c_int), intent(out) :: options
    end subroutine c_get_options

    subroutine c_set_options(options) bind(C, name="cpp_set_options")
      import :: c_int
      integer(c_int), intent(in) :: options
    end subroutine c_set_options
  end interface

contains

  ! The error-handling option word and the text fields.

  subroutine tonguescan_get_options(options)
    integer, intent(out) :: options
    call c_get_options(options)
  end subroutine tonguescan_get_options

  subroutine tonguescan_set_options(options)
    integer, intent(in) :: options
    call c_set_options(options)
  end subroutine tonguescan_set_options

  integer function strend(text)
    character(len=*), intent(in) :: text
    strend = c_strend(text, len(text))
  end function strend

  integer function strbeg(text)
    character(len=*), intent(in) :: text
    strbeg = c_strbeg(text, len(text))
  end function strbeg

  ! Files.

  subroutine crecdf(filename, file_id, domain_min, domain_max, ndim, constants_name, ierr)
    character(len=*), intent(in) :: filename
    integer, intent(out) :: file_id
    real, intent(in) :: domain_min(*)
    real, intent(in) :: domain_max(*)
    integer, intent(in) :: ndim
    character(len=*), intent(in) :: constants_name
    integer, intent(out) :: ierr
    call c_crecdf(filename, len(filename), file_id, domain_min, domain_max, ndim, constants_name, &
        len(constants_name), ierr)
  end subroutine crecdf

  subroutine cdfwopn(filename, file_id, ierr)
    character(len=*), intent(in) :: filename
    integer, intent(out) :: file_id
    integer, intent(out) :: ierr
    call c_cdfwopn(filename, len(filename), file_id, ierr)
  end subroutine cdfwopn

  subroutine cdfopn(filename, file_id, ierr)
    character(len=*), intent(in) :: filename
    integer, intent(out) :: file_id
    integer, intent(out) :: ierr
    call c_cdfopn(filename, len(filename), file_id, ierr)
  end subroutine cdfopn

  subroutine clscdf(file_id, ierr)
    integer, intent(in) :: file_id
    integer, intent(out) :: ierr
    call c_clscdf(file_id, ierr)
  end subroutine clscdf

  ! Definitions.

  subroutine putdef(file_id, var_name, ndim, missing_value, dim_sizes, var_min, var_max, stag, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(in) :: var_name
    integer, intent(in) :: ndim
    real, intent(in) :: missing_value
    integer, intent(in) :: dim_sizes(*)
    real, intent(in) :: var_min(*)
    real, intent(in) :: var_max(*)
    real, intent(in) :: stag(*)
    integer, intent(out) :: ierr
    call c_putdef(file_id, var_name, len(var_name), ndim, missing_value, dim_sizes, var_min, &
        var_max, stag, ierr)
  end subroutine putdef

  subroutine getdef(file_id, var_name, ndim, missing_value, dim_sizes, var_min, var_max, stag, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(in) :: var_name
    integer, intent(out) :: ndim
    real, intent(out) :: missing_value
    integer, intent(inout) :: dim_sizes(*)
    real, intent(inout) :: var_min(*)
    real, intent(inout) :: var_max(*)
    real, intent(inout) :: stag(*)
    integer, intent(out) :: ierr
    call c_getdef(file_id, var_name, len(var_name), ndim, missing_value, dim_sizes, var_min, &
        var_max, stag, ierr)
  end subroutine getdef

  ! Time slices and boxes.

  subroutine putdat(file_id, var_name, time_value, level, data, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(in) :: var_name
    real, intent(in) :: time_value
    integer, intent(in) :: level
    real, intent(in) :: data(*)
    integer, intent(out) :: ierr
    call c_putdat(file_id, var_name, len(var_name), time_value, level, data, ierr)
  end subroutine putdat

  subroutine getdat(file_id, var_name, time_value, level, data, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(in) :: var_name
    real, intent(in) :: time_value
    integer, intent(in) :: level
    real, intent(inout) :: data(*)
    integer, intent(out) :: ierr
    call c_getdat(file_id, var_name, len(var_name), time_value, level, data, ierr)
  end subroutine getdat

  subroutine getsdat(file_id, var_name, time_value, x_start, y_start, z_start, x_count, y_count, &
      z_count, data, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(in) :: var_name
    real, intent(in) :: time_value
    integer, intent(in) :: x_start
    integer, intent(in) :: y_start
    integer, intent(in) :: z_start
    integer, intent(in) :: x_count
    integer, intent(in) :: y_count
    integer, intent(in) :: z_count
    real, intent(inout) :: data(*)
    integer, intent(out) :: ierr
    call c_getsdat(file_id, var_name, len(var_name), time_value, x_start, y_start, z_start, &
        x_count, y_count, z_count, data, ierr)
  end subroutine getsdat

  ! The time axis, the start date and the levels.

  subroutine gettimes(file_id, time_values, time_count, ierr)
    integer, intent(in) :: file_id
    real, intent(inout) :: time_values(*)
    integer, intent(out) :: time_count
    integer, intent(out) :: ierr
    call c_gettimes(file_id, time_values, time_count, ierr)
  end subroutine gettimes

  subroutine puttimes(file_id, time_values, time_count, ierr)
    integer, intent(in) :: file_id
    real, intent(in) :: time_values(*)
    integer, intent(in) :: time_count
    integer, intent(out) :: ierr
    call c_puttimes(file_id, time_values, time_count, ierr)
  end subroutine puttimes

  subroutine getntim(file_id, time_count, ierr)
    integer, intent(in) :: file_id
    integer, intent(out) :: time_count
    integer, intent(out) :: ierr
    call c_getntim(file_id, time_count, ierr)
  end subroutine getntim

  subroutine getstart(file_id, start_date, ierr)
    integer, intent(in) :: file_id
    integer, intent(inout) :: start_date(*)
    integer, intent(out) :: ierr
    call c_getstart(file_id, start_date, ierr)
  end subroutine getstart

  subroutine putstart(file_id, start_date, ierr)
    integer, intent(in) :: file_id
    integer, intent(in) :: start_date(*)
    integer, intent(out) :: ierr
    call c_putstart(file_id, start_date, ierr)
  end subroutine putstart

  subroutine getlevs(file_id, level_count, aklev, bklev, aklay, bklay, ierr)
    integer, intent(in) :: file_id
    integer, intent(out) :: level_count
    real, intent(inout) :: aklev(*)
    real, intent(inout) :: bklev(*)
    real, intent(inout) :: aklay(*)
    real, intent(inout) :: bklay(*)
    integer, intent(out) :: ierr
    call c_getlevs(file_id, level_count, aklev, bklev, aklay, bklay, ierr)
  end subroutine getlevs

  ! Constants files and the constants readers.

  subroutine wricst(filename, grid_record, aklev, bklev, aklay, bklay, start_date)
    character(len=*), intent(in) :: filename
    integer, intent(in) :: grid_record(*)
    real, intent(in) :: aklev(*)
    real, intent(in) :: bklev(*)
    real, intent(in) :: aklay(*)
    real, intent(in) :: bklay(*)
    integer, intent(in) :: start_date(*)
    call c_wricst(filename, len(filename), grid_record, aklev, bklev, aklay, bklay, start_date)
  end subroutine wricst

  subroutine globcst(filename, grid_record, aklev, bklev, aklay, bklay, start_date)
    character(len=*), intent(in) :: filename
    integer, intent(in) :: grid_record(*)
    real, intent(in) :: aklev(*)
    real, intent(in) :: bklev(*)
    real, intent(in) :: aklay(*)
    real, intent(in) :: bklay(*)
    integer, intent(in) :: start_date(*)
    call c_globcst(filename, len(filename), grid_record, aklev, bklev, aklay, bklay, start_date)
  end subroutine globcst

  subroutine writelmcst(file_id, nx, ny, nz, pollon, pollat, lonmin, lonmax, latmin, latmax, &
      dellon, dellat, dattyp, datver, cstver, psref, tstar, tbeta, pintf, p0top, start_date)
    integer, intent(in) :: file_id
    integer, intent(in) :: nx
    integer, intent(in) :: ny
    integer, intent(in) :: nz
    real, intent(in) :: pollon
    real, intent(in) :: pollat
    real, intent(in) :: lonmin
    real, intent(in) :: lonmax
    real, intent(in) :: latmin
    real, intent(in) :: latmax
    real, intent(in) :: dellon
    real, intent(in) :: dellat
    integer, intent(in) :: dattyp
    integer, intent(in) :: datver
    integer, intent(in) :: cstver
    real, intent(in) :: psref
    real, intent(in) :: tstar
    real, intent(in) :: tbeta
    real, intent(in) :: pintf
    real, intent(in) :: p0top
    integer, intent(in) :: start_date(*)
    call c_writelmcst(file_id, nx, ny, nz, pollon, pollat, lonmin, lonmax, latmin, latmax, &
        dellon, dellat, dattyp, datver, cstver, psref, tstar, tbeta, pintf, p0top, start_date)
  end subroutine writelmcst

  subroutine getgrid(file_id, dellon, dellat, ierr)
    integer, intent(in) :: file_id
    real, intent(out) :: dellon
    real, intent(out) :: dellat
    integer, intent(out) :: ierr
    call c_getgrid(file_id, dellon, dellat, ierr)
  end subroutine getgrid

  subroutine getdattyp(file_id, dattyp, ierr)
    integer, intent(in) :: file_id
    integer, intent(out) :: dattyp
    integer, intent(out) :: ierr
    call c_getdattyp(file_id, dattyp, ierr)
  end subroutine getdattyp

  subroutine getpole(file_id, pollon, pollat, ierr)
    integer, intent(in) :: file_id
    real, intent(out) :: pollon
    real, intent(out) :: pollat
    integer, intent(out) :: ierr
    call c_getpole(file_id, pollon, pollat, ierr)
  end subroutine getpole

  subroutine getmc2grid(file_id, polx, poly, delx, shem, phi0, lam0, ierr)
    integer, intent(in) :: file_id
    real, intent(out) :: polx
    real, intent(out) :: poly
    real, intent(out) :: delx
    real, intent(out) :: shem
    real, intent(out) :: phi0
    real, intent(out) :: lam0
    integer, intent(out) :: ierr
    call c_getmc2grid(file_id, polx, poly, delx, shem, phi0, lam0, ierr)
  end subroutine getmc2grid

  subroutine getcfn(file_id, constants_name, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(inout) :: constants_name
    integer, intent(out) :: ierr
    call c_getcfn(file_id, constants_name, len(constants_name), ierr)
  end subroutine getcfn

  ! Whole files, whole variables and the inventory.

  subroutine opncdf(filename, file_id, domain_min, domain_max, ndim, var_names, var_count, &
      constants_name, ierr)
    character(len=*), intent(in) :: filename
    integer, intent(out) :: file_id
    real, intent(inout) :: domain_min(*)
    real, intent(inout) :: domain_max(*)
    integer, intent(out) :: ndim
    character(len=*), intent(inout) :: var_names(*)
    integer, intent(out) :: var_count
    character(len=*), intent(inout) :: constants_name
    integer, intent(out) :: ierr
    call c_opncdf(filename, len(filename), file_id, domain_min, domain_max, ndim, var_names, &
        len(var_names), var_count, constants_name, len(constants_name), ierr)
  end subroutine opncdf

  subroutine readcdf(filename, file_id, domain_min, domain_max, ndim, var_names, var_count, &
      constants_name, ierr)
    character(len=*), intent(in) :: filename
    integer, intent(out) :: file_id
    real, intent(inout) :: domain_min(*)
    real, intent(inout) :: domain_max(*)
    integer, intent(out) :: ndim
    character(len=*), intent(inout) :: var_names(*)
    integer, intent(out) :: var_count
    character(len=*), intent(inout) :: constants_name
    integer, intent(out) :: ierr
    call c_readcdf(filename, len(filename), file_id, domain_min, domain_max, ndim, var_names, &
        len(var_names), var_count, constants_name, len(constants_name), ierr)
  end subroutine readcdf

  subroutine getcdf(file_id, var_name, ndim, missing_value, dim_sizes, var_min, var_max, stag, &
      data, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(inout) :: var_name
    integer, intent(out) :: ndim
    real, intent(out) :: missing_value
    integer, intent(inout) :: dim_sizes(*)
    real, intent(inout) :: var_min(*)
    real, intent(inout) :: var_max(*)
    real, intent(inout) :: stag(*)
    real, intent(inout) :: data(*)
    integer, intent(out) :: ierr
    call c_getcdf(file_id, var_name, len(var_name), ndim, missing_value, dim_sizes, var_min, &
        var_max, stag, data, ierr)
  end subroutine getcdf

  subroutine putcdf(file_id, var_name, ndim, missing_value, dim_sizes, var_min, var_max, stag, &
      data, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(in) :: var_name
    integer, intent(in) :: ndim
    real, intent(in) :: missing_value
    integer, intent(in) :: dim_sizes(*)
    real, intent(in) :: var_min(*)
    real, intent(in) :: var_max(*)
    real, intent(in) :: stag(*)
    real, intent(in) :: data(*)
    integer, intent(out) :: ierr
    call c_putcdf(file_id, var_name, len(var_name), ndim, missing_value, dim_sizes, var_min, &
        var_max, stag, data, ierr)
  end subroutine putcdf

  subroutine getdim(file_id, var_name, x_size, y_size, z_size, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(in) :: var_name
    integer, intent(out) :: x_size
    integer, intent(out) :: y_size
    integer, intent(out) :: z_size
    integer, intent(out) :: ierr
    call c_getdim(file_id, var_name, len(var_name), x_size, y_size, z_size, ierr)
  end subroutine getdim

  subroutine getvars(file_id, var_count, var_names, ierr)
    integer, intent(in) :: file_id
    integer, intent(out) :: var_count
    character(len=*), intent(inout) :: var_names(*)
    integer, intent(out) :: ierr
    call c_getvars(file_id, var_count, var_names, len(var_names), ierr)
  end subroutine getvars

  subroutine new_gettra(file_id, var_name, series_index, series_length, data, ierr)
    integer, intent(in) :: file_id
    character(len=*), intent(in) :: var_name
    integer, intent(in) :: series_index
    integer, intent(in) :: series_length
    real, intent(inout) :: data(*)
    integer, intent(out) :: ierr
    call c_new_gettra(file_id, var_name, len(var_name), series_index, series_length, data, ierr)
  end subroutine new_gettra
end module tonguescan_datafile
