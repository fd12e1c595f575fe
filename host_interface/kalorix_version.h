/* The host's interface version: one number for everything in these headers
   whose layout or meaning a built gateway depends on. It changes whenever a
   gateway built against the old headers would break, and then every gateway
   library has to be rebuilt against the new ones.

   Every object that includes these headers carries the number in an ELF note
   (name "Kalorix", type KALORIX_NOTE_TYPE, a 4-byte number), one per linked
   library. The host reads it from the file before it opens the library, and
   refuses a library whose number is not its own, or that has none. */
#ifndef KALORIX_VERSION_H
#define KALORIX_VERSION_H

#define KALORIX_INTERFACE_VERSION 2

#define KALORIX_NOTE_NAME "Kalorix"
#define KALORIX_NOTE_TYPE 1

#define KALORIX_NOTE_TEXT_(value) #value
#define KALORIX_NOTE_TEXT(value) KALORIX_NOTE_TEXT_(value)

/* A group section, so that the linker keeps one copy of the note however
   many objects of a library include the headers, and one it keeps even when
   it drops what nothing refers to (--gc-sections). */
__asm__(".pushsection .note.kalorix.interface,\"aGR\",@note,.note.kalorix.interface,comdat\n"
        ".balign 4\n"
        ".long 8\n" /* name size, "Kalorix" and its NUL */
        ".long 4\n" /* description size */
        ".long " KALORIX_NOTE_TEXT(KALORIX_NOTE_TYPE) "\n"
        ".asciz \"" KALORIX_NOTE_NAME "\"\n"
        ".balign 4\n"
        ".long " KALORIX_NOTE_TEXT(KALORIX_INTERFACE_VERSION) "\n"
        ".popsection\n");

#endif
