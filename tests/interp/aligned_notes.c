/* A gateway library whose interface mark is laid out in a note segment of
   alignment 8, after another note whose padding differs at 4 and at 8: a
   reader that steps by 4 finds no mark in it. It includes no host header,
   whose own mark would land in a segment of alignment 4; its entry
   registers nothing. */
#include <wchar.h>

#define TEXT_(value) #value
#define TEXT(value) TEXT_(value)

/* Each note: its header, its name, its description, each padded to 8. */
__asm__(".pushsection .note.aligned_notes,\"a\",@note\n"
        ".balign 8\n"
        ".long 6\n.long 4\n.long 0x100\n.asciz \"Other\"\n.balign 8\n.long 7\n.balign 8\n"
        ".long 8\n.long 4\n.long 1\n.asciz \"Kalorix\"\n.balign 8\n.long " TEXT(MARK_VERSION) "\n.balign 8\n"
        ".popsection\n");

__attribute__((visibility("default"))) int aligned_notes(const wchar_t* name)
{
    (void)name;
    return 1;
}
