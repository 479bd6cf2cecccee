// Resource ids of the IDE library.
#define IDP_EDIT   100
#define IDP_DESIGN 101
#define IDS_READY  100
