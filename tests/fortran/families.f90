! Every family of the data-file library from Fortran, through the module.
!   families write   writes series.nc (with its constants file series_cst),
!                    whole.nc, lm.nc and glob.nc in the working directory;
!   families read    reads them back (whoever wrote them) and prints one
!                    line per value read; reals in ES15.8 form, which names
!                    each 32-bit value exactly.
! The values are those of the C++ tests' series file: the value at x i,
! y j, level k, time index n is 1000 n + 100 k + 10 j + i.
program families
  use tonguescan_datafile
  implicit none
  character(len=16) :: mode

  call get_command_argument(1, mode)
  call tonguescan_set_options(tonguescan_nc_verbose)
  select case (trim(mode))
  case ('write')
    call write_files()
  case ('read')
    call read_files()
  case default
    write (*, '(a)') 'usage: families write|read'
    error stop 2
  end select

contains

  real function series_value(i, j, k, n)
    integer, intent(in) :: i, j, k, n
    series_value = real(1000 * n + 100 * k + 10 * j + i)
  end function series_value

  subroutine check(ierr, what)
    integer, intent(in) :: ierr
    character(len=*), intent(in) :: what
    if (ierr /= 0) then
      write (*, '(a,a,i0)') what, ' failed: ierr ', ierr
      error stop 1
    end if
  end subroutine check

  subroutine show_ints(label, values)
    character(len=*), intent(in) :: label
    integer, intent(in) :: values(:)
    write (*, '(a,a,*(1x,i0))') label, ':', values
  end subroutine show_ints

  subroutine show_reals(label, values)
    character(len=*), intent(in) :: label
    real, intent(in) :: values(:)
    character(len=15) :: one
    character(len=:), allocatable :: line
    integer :: i
    line = label // ':'
    do i = 1, size(values)
      write (one, '(es15.8e2)') values(i)
      line = line // ' ' // trim(adjustl(one))
    end do
    write (*, '(a)') line
  end subroutine show_reals

  ! The grid record and levels of both constants files.
  subroutine constants_inputs(grid_record, ak, bk, aky, bky, start_date)
    integer, intent(out) :: grid_record(14), start_date(5)
    real, intent(out) :: ak(2), bk(2), aky(2), bky(2)
    grid_record = [3, 2, 40000, -10000, 30000, 10000, 10000, 10000, 2, 1, 2, 3, -170000, 32500]
    ak = [0.0, 10.5]
    bk = [1.0, 0.25]
    aky = [5.25, 20.0]
    bky = [0.5, 0.125]
    start_date = [2026, 12, 22, 6, 30]
  end subroutine constants_inputs

  subroutine write_files()
    integer :: id, ierr, n, i, j, k, grid_record(14), start_date(5)
    real :: field(3, 2, 2), w(4, 3, 2), ak(2), bk(2), aky(2), bky(2)
    real, parameter :: times(3) = [0.0, 6.0, 12.0]

    ! A series file on x, y, z and time, slice by slice; the last slice
    ! level by level.
    call crecdf('series.nc', id, [-10.0, 30.0, 1000.0, 0.0], [10.0, 40.0, 800.0, 18.0], 4, 'series_cst', ierr)
    call check(ierr, 'crecdf')
    call putdef(id, 'T', 4, -999.99, [3, 2, 2, 1], [-10.0, 30.0, 1000.0, 0.0], [10.0, 40.0, 800.0, 0.0], &
                [0.0, 0.0, 0.5, 0.0], ierr)
    call check(ierr, 'putdef')
    do n = 1, 3
      do k = 1, 2
        do j = 1, 2
          do i = 1, 3
            field(i, j, k) = series_value(i, j, k, n)
          end do
        end do
      end do
      if (n < 3) then
        call putdat(id, 'T', times(n), 0, field, ierr)
        call check(ierr, 'putdat')
      else
        do k = 1, 2
          call putdat(id, 'T', times(n), k, field(:, :, k), ierr)
          call check(ierr, 'putdat level')
        end do
      end if
    end do
    ! The same times again: nothing changes, nothing is printed.
    call puttimes(id, times, 3, ierr)
    call check(ierr, 'puttimes')
    call clscdf(id, ierr)
    call check(ierr, 'clscdf')

    call constants_inputs(grid_record, ak, bk, aky, bky, start_date)
    call wricst('series_cst', grid_record, ak, bk, aky, bky, start_date)

    ! A whole variable at once, then a start date beside it.
    call crecdf('whole.nc', id, [0.0, 0.0, 0.0], [3.0, 2.0, 1.0], 3, '0', ierr)
    call check(ierr, 'crecdf whole')
    do k = 1, 2
      do j = 1, 3
        do i = 1, 4
          w(i, j, k) = real(100 * k + 10 * j + i)
        end do
      end do
    end do
    call putcdf(id, 'W', 3, -1.0, [4, 3, 2, 0], [0.0, 0.0, 0.0], [3.0, 2.0, 1.0], [0.0, 0.0, 0.5], w, ierr)
    call check(ierr, 'putcdf')
    call clscdf(id, ierr)
    call cdfwopn('whole.nc', id, ierr)
    call check(ierr, 'cdfwopn')
    call putstart(id, [2025, 1, 31, 18, 45], ierr)
    call check(ierr, 'putstart')
    call clscdf(id, ierr)

    ! Constants stored in the data file itself.
    call crecdf('lm.nc', id, [0.0], [1.0], 1, 'lm_cst', ierr)
    call check(ierr, 'crecdf lm')
    call writelmcst(id, 4, 3, 2, -170.0, 32.5, -10.0, 10.0, 30.0, 40.0, 0.25, 0.125, 1, 2, 3, 1013.25, 288.0, &
                    42.0, 0.5, 10.0, [2024, 2, 29, 12])
    call clscdf(id, ierr)

    ! The constants written into an existing file.
    call crecdf('glob.nc', id, [0.0], [1.0], 0, '0', ierr)
    call check(ierr, 'crecdf glob')
    call clscdf(id, ierr)
    call globcst('glob.nc', grid_record, ak, bk, aky, bky, start_date)
  end subroutine write_files

  subroutine read_files()
    integer :: id, ierr, ndim, n, nvars, sizes(4), date(5), nz, dattyp, xs, ys, zs, options
    real :: missing, vmin(4), vmax(4), stag(4), t(4), slice(12), box(4), series(3), dom_min(4), dom_max(4)
    real :: ak(4), bk(4), aky(4), bky(4), dlon, dlat, plon, plat, mc2(6), w(24)
    character(len=8) :: names(4)
    character(len=20) :: cfn
    character(len=8) :: vname

    call tonguescan_get_options(options)
    call show_ints('options', [options])
    call show_ints('strend strbeg', [strend('ab' // char(0) // '  '), strbeg('  x'), strend('    ')])

    ! Files, definitions, time slices, the time axis, the inventory.
    call cdfopn('series.nc', id, ierr)
    call check(ierr, 'cdfopn')
    call getntim(id, n, ierr)
    call show_ints('getntim', [n, ierr])
    t = 0.0
    call gettimes(id, t, n, ierr)
    call show_reals('gettimes', t(1:n))
    sizes = 0
    vmin = 0.0; vmax = 0.0; stag = 0.0
    call getdef(id, 'T', ndim, missing, sizes, vmin, vmax, stag, ierr)
    call show_ints('getdef ndim sizes', [ndim, sizes, ierr])
    call show_reals('getdef min max stag missing', [vmin(1:3), vmax(1:3), stag(1:3), missing])
    call getdim(id, 'T', xs, ys, zs, ierr)
    call show_ints('getdim', [xs, ys, zs, ierr])
    call getdat(id, 'T', 6.0, 0, slice, ierr)
    call show_reals('getdat 6 all levels', slice)
    call getdat(id, 'T', 12.0, 2, slice, ierr)
    call show_reals('getdat 12 level 2', slice(1:6))
    call getsdat(id, 'T', 0.0, 2, 1, 2, 2, 2, 1, box, ierr)
    call show_reals('getsdat 0 box', box)
    call new_gettra(id, 'T', 2, 3, series, ierr)
    call show_reals('new_gettra', series)
    names = '********'
    call getvars(id, nvars, names, ierr)
    write (*, '(a,i0,*(1x,a))') 'getvars: ', nvars, ('[' // names(n) // ']', n = 1, nvars)
    cfn = '*'
    call getcfn(id, cfn, ierr)
    write (*, '(a)') 'getcfn: [' // cfn // ']'
    call getdat(id, 'T', 7.0, 0, slice, ierr)
    call show_ints('getdat unknown time ierr', [ierr])
    call getsdat(id, 'T', 0.0, 3, 1, 1, 2, 1, 1, box, ierr)
    call show_ints('getsdat beyond x ierr', [ierr])
    call getdat(id, 'T', 6.0, 3, slice, ierr)
    call show_ints('getdat level 3 ierr', [ierr])
    call clscdf(id, ierr)
    call show_ints('clscdf', [ierr])

    ! Whole files.
    dom_min = 0.0; dom_max = 0.0
    call opncdf('series.nc', id, dom_min, dom_max, ndim, names, nvars, cfn, ierr)
    write (*, '(a,3(i0,1x),*(a))') 'opncdf: ', ndim, nvars, ierr, ('[' // names(n) // ']', n = 1, nvars), &
      ' [' // cfn // ']'
    call show_reals('opncdf domain', [dom_min(1:3), dom_max(1:3)])
    call clscdf(id, ierr)
    call readcdf('series.nc', id, dom_min, dom_max, ndim, names, nvars, cfn, ierr)
    write (*, '(a,3(i0,1x),a)') 'readcdf: ', ndim, nvars, ierr, '[' // cfn // ']'
    call show_reals('readcdf domain', [dom_min, dom_max])
    call clscdf(id, ierr)

    call cdfopn('whole.nc', id, ierr)
    call check(ierr, 'cdfopn whole')
    vname = 'W'
    call getcdf(id, vname, ndim, missing, sizes, vmin, vmax, stag, w, ierr)
    write (*, '(a)') 'getcdf name: [' // vname // ']'
    call show_ints('getcdf ndim sizes', [ndim, sizes(1:3), ierr])
    call show_reals('getcdf min max stag missing', [vmin(1:3), vmax(1:3), stag(1:3), missing])
    call show_reals('getcdf data', w)
    call getstart(id, date, ierr)
    call show_ints('getstart whole', [date, ierr])
    call clscdf(id, ierr)

    ! Constants files, and constants in a data file.
    call cdfopn('series_cst', id, ierr)
    call check(ierr, 'cdfopn series_cst')
    call getlevs(id, nz, ak, bk, aky, bky, ierr)
    call show_ints('getlevs nz', [nz, ierr])
    call show_reals('getlevs', [ak(1:nz), bk(1:nz), aky(1:nz), bky(1:nz)])
    call getgrid(id, dlon, dlat, ierr)
    call getpole(id, plon, plat, ierr)
    call show_reals('getgrid getpole', [dlon, dlat, plon, plat])
    call getdattyp(id, dattyp, ierr)
    call getstart(id, date, ierr)
    call show_ints('getdattyp getstart', [dattyp, date, ierr])
    call clscdf(id, ierr)

    call cdfopn('glob.nc', id, ierr)
    call check(ierr, 'cdfopn glob')
    call getlevs(id, nz, ak, bk, aky, bky, ierr)
    call show_reals('glob getlevs', [ak(1:nz), bky(1:nz)])
    call getgrid(id, dlon, dlat, ierr)
    call getpole(id, plon, plat, ierr)
    call show_reals('glob getgrid getpole', [dlon, dlat, plon, plat])
    call clscdf(id, ierr)

    call cdfopn('lm.nc', id, ierr)
    call check(ierr, 'cdfopn lm')
    call getstart(id, date, ierr)
    call show_ints('lm getstart', [date, ierr])
    call getcfn(id, cfn, ierr)
    write (*, '(a)') 'lm getcfn: [' // cfn // ']'
    call clscdf(id, ierr)

    call cdfopn('mc2.nc', id, ierr)
    call check(ierr, 'cdfopn mc2')
    call getmc2grid(id, mc2(1), mc2(2), mc2(3), mc2(4), mc2(5), mc2(6), ierr)
    call show_reals('getmc2grid', mc2)
    call clscdf(id, ierr)
  end subroutine read_files

end program families
