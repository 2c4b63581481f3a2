/* Added to lld's default layout: the C runtime's .init and the PLT stubs go
   ahead of the code instead of after it. The start-up calls both (DT_INIT,
   atexit's __cxa_atexit), so behind the code they cost a run of pages of
   their own; ahead of it they share the start-up functions' first page. */
SECTIONS {
  .init : { KEEP (*(SORT_NONE(.init))) }
  .plt : { *(.plt) }
} INSERT BEFORE .text;
