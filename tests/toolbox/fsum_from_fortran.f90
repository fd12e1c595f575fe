! libfarith called from Fortran, as fsum: arguments by reference, no result.
program fsum_from_fortran
    use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_positive_inf, ieee_negative_inf, ieee_is_nan
    implicit none
    interface
        subroutine fsum(first, second, result)
            double precision, intent(in) :: first, second
            double precision, intent(out) :: result
        end subroutine fsum
    end interface
    double precision :: result

    call fsum(2d0, 3d0, result)
    if (result /= 5d0) error stop "fsum(2, 3) is not 5"

    call fsum(ieee_value(1d0, ieee_positive_inf), ieee_value(1d0, ieee_negative_inf), result)
    if (.not. ieee_is_nan(result)) error stop "fsum(inf, -inf) is not NaN"
end program fsum_from_fortran
