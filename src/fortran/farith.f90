! libfarith: one IEEE 754 addition, every argument by reference, no state, no
! checks. Compiled as an external procedure, so its symbol is fsum_.
integer function fsum(first, second, result)
    implicit none
    double precision, intent(in) :: first, second
    double precision, intent(out) :: result
    double precision :: a, b

    ! Both read before the write: result may be the same location as either.
    a = first
    b = second
    result = a + b
    fsum = 0
end function fsum
