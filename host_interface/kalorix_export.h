/* Visibility of the host's own symbols: the gateway libraries are built with
   hidden visibility, and what they import from the host must stay default. */
#ifndef KALORIX_EXPORT_H
#define KALORIX_EXPORT_H

#define KALORIX_API __attribute__((visibility("default")))

#endif
