! Writes a small data file through the Fortran module, reads it back and
! prints what it read.
program client
  use tonguescan_datafile
  implicit none
  integer :: id, ierr
  real :: back(3, 2)

  call tonguescan_set_options(tonguescan_nc_verbose)
  call crecdf('client.nc', id, [0.0, 0.0], [2.0, 1.0], 2, '0', ierr)
  if (ierr /= 0) error stop 1
  call putdef(id, 'T', 4, -999.0, [3, 2, 1, 1], [0.0, 0.0, 0.0, 0.0], [2.0, 1.0, 0.0, 0.0], &
              [0.0, 0.0, 0.0, 0.0], ierr)
  if (ierr /= 0) error stop 1
  call putdat(id, 'T', 0.0, 0, reshape([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [3, 2]), ierr)
  if (ierr /= 0) error stop 1
  call clscdf(id, ierr)
  call cdfopn('client.nc', id, ierr)
  if (ierr /= 0) error stop 1
  back = 0.0
  call getdat(id, 'T', 0.0, 0, back, ierr)
  if (ierr /= 0) error stop 1
  call clscdf(id, ierr)
  write (*, '(a,6(1x,i0))') 'T:', nint(back)
end program client
