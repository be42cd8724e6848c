#include "core/usersession.h"

// Created before main and never deleted.
UserSession *g_pUserSession = UserSession::Instance();

UserSession *UserSession::Instance()
{
    static UserSession *instance = new UserSession;
    return instance;
}
