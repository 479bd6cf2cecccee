// Resource ids of the library cursors; keep in step with CursorIds.inc.
#define IDP_ARROW 1
#define IDP_HAND  2
#define IDP_WAIT  3
