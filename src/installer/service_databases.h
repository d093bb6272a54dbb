// The services' databases, one store a bit of service word 1 in <database drive>/qv/database/,
// and the forum storage server's queues beside them. Each call stops at its first failure and
// answers 1 after a message; what was done before stays.
#pragma once

namespace qv::installer {

int dir_create_service_databases();
int dir_delete_service_databases();
int dir_create_storage_queues();

}  // namespace qv::installer
