/*
 * Declares the registration of the C probes for C and C++.
 */
#ifndef TREVAK_TESTS_C_HEADERS_H
#define TREVAK_TESTS_C_HEADERS_H

#ifdef __cplusplus
extern "C" {
#endif

void register_c_probes(void);

#ifdef __cplusplus
}
#endif

#endif
