/* What these headers declare is marked visible: the host libraries and the
   gateway libraries are built with hidden visibility, and the host's
   operations, its classes and a gateway library's entry must leave the
   library that defines them. */
#ifndef KALORIX_EXPORT_H
#define KALORIX_EXPORT_H

#define KALORIX_API __attribute__((visibility("default")))

#endif
