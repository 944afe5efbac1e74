// quillmar-host: the native-messaging host that Chrome-family and
// Firefox-family browsers start to save a page into the shared Inbox.
#include "bridges/host/native_messaging.h"

int main()
{
    return quillmar::bridge::hostMain();
}
