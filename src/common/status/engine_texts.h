// The texts of the two database engines.
#pragma once

#include "common/status/code_text.h"

namespace qv::common {

inline constexpr code_text objix_texts[] = {
    {-10, "OK"},
    {-11, "OBJIX_ERR_CANNOT_OPEN: not in use"},
    {-12, "OBJIX CREATE: parameter ramkey_maxcnt is too big "},
    {-13, "opening of the file: FILE_IDENT in the file header is not correct "},
    {-14, "fetch: unknown relative operation, should be one of "
          "OBJIX_FETCH_LT...OBJIX_FETCH_GEN_EQ"},
    {-15, "fetch or modify: nothing was found (using given name and relative operation)"},
    {-16, "check: Type indicator in the objix container is not correct"},
    {-17, "container corrupted"},
    {-18, "container corrupted: the chain of a long record ends before its data does"},
    {-19, "container corrupted: a container in the chain of a long record is not a "
          "continuation container"},
    {-20, "container corrupted: a continuation container has another key than its record"},
    {-21, "OBJIX_ERR_FET_CONT_DATA_LEN: not in use"},
    {-22, "container corrupted: number of used bytes is wrong"},
    {-23, "container corrupted: number of elements is wrong or the end of the container is "
          "not correct"},
    {-24, "container corrupted: end of the container is not zero as it should be"},
    {-25, "container corrupted: a continuation container exists, alhough should not exist"},
    {-26, "container corrupted: the length of the data is 0 or smaller than minimum or "
          "greater than maximum"},
    {-27, "container corrupted: the length of the key is 0 or smaller than minimum or "
          "greater than maximum"},
    {-28, "more segments needed for ram-keys than allowed: OBJIX_create parameter "
          "'ramkey_maxcnt' should be increased"},
    {-29, "the buffer given by the user is not big enough: output parameter 'needed_len' "
          "contains the needed length"},
    {-30, "OBJIX_create: parameter 'ramkey_length' is < 1 or > 64"},
    {-31, "OBJIX_create: parameter 'containersize' must be greater than "
          "'maxlen_of_keys'+'maxlen_of_data'+~100"},
    {-32, "OBJIX_create: parameter 'data_segment_size' is too small or too big (min ~100, "
          "max ~65000)"},
    {-33, "OBJIX_create: parameter 'ramkey_maxcnt' is < 3 or too big"},
    {-34, "OBJIX_create: 'path_data'+'filename_data' or 'path_seg'+'filename_seg' > "
          "OS_FILE_NAME_LEN"},
    {-35, "objix database has been modified after the last save and cannot be used before "
          "RECOVERY"},
    {-36, "OBJIX_fetch: parameter 'name_len' > 30000"},
    {-37, "OBJIX_ERR_CONTAINER_END_USED, should not be possible"},
    {-38, "OS did not read all bytes which should have been read"},
    {-39, "OS did not write all bytes which should have been writting, probably the disk is "
          "full"},
    {-40, "parameter 'hobjix' is not correct in some OBJIX_call"},
    {-41, "OBJIX_open or OBJIX_open_first: hobjix must be NULL (for safety)"},
    {-42, "too many OBJIX_opens (>32) at the same time"},
    {-43, "too many OBJIX_open_firsts (> 32) at the same time"},
    {-44, "not possible to get memory with 'malloc'"},
    {-45, "not possible to create some segment"},
    {-46, "not possible to get some segment"},
    {-47, "not possible to create or get some cache segment"},
    {-48, "OBJIX_ERR_CACHE_SIZE: not in use"},
    {-49, "error in internal cache handling: cache record is free in the tables although it "
          "is not marked as free or erronous container number in the record"},
    {-50, "error in internal cache handling: the container is already in the cache"},
    {-51, "OBJIX_create: some of parameters 'minlen_of_keys' or 'maxlen_of_keys' or "
          "'minlen_of_data' or 'maxlen_of_data' is < 1 or > 30000"},
    {-52, "OBJIX_modify: new length of data is nonzero and < minlen or > maxlen (minlen and "
          "maxlen defined in 'OBJIX_create')"},
    {-53, "fetch: length of the key < 1  modify:length of the key < minlen (given in "
          "'OBJIX_create')"},
    {-54, "directory inside a container corrupted: number of records in the directory is not "
          "correct"},
    {-55, "directory inside a container corrupted"},
    {-56, "cache_read_or_write: buffer status in the received container is not correct"},
    {-57, "OBJIX_open(_first): parameter 'objix_identifier' is not correct"},
    {-58, "OBJIX_open: possible to get shared segment although should be a private database"},
    {-59, "OBJIX_ERR_AVAILABLE_MEMORY: not in use"},
    {-60, "OBJIX_save_and_copy: copying failed"},
    {-61, "OBJIX_open_tmp: parameter 'private_database' must be TRUE"},
    {-62, "OBJIX_copy: the destination is not empty "},
    {-63, "OBJIX_copy: the source and destination OBJIXes are not compatible"},
    {-64, "OBJIX_check: the source file is not compiled with DEBUG and output files are used "},
    {-65, "OBJIX_write_lock: the semaphores may not be used (OWNER_DIED e.g.) "},
    {-66, "Tried to call some OBJIX-function from the user function of 'fetch' or 'modify' "},
    {-67, "OBJIX_copy:found free container, although should be data "},
    {-68, "During 'OBJIX_close_last' handle is not found "},
    {-69, "Failed to create some cache segment"},
    {-70, "Failed to create private cache segment"},
    {-71, "Failed to get some cache segment"},
    {-72, "CACHE_W_FREE: no free locations in the cache"},
    {-73, "CACHE_R_FREE: no free locations in the cache"},
    {-74, "Modify: Next_ct is defined in the container although should not be"},
};

inline constexpr code_text objst_texts[] = {
    {-99, "OK"},
    {-100, "database has been corrupted and can not be used before recovery"},
    {-101, "OBJST_open(_first): the identifier in the file header is not correct (tried to "
           "open non-OBJST file)"},
    {-102, "OBJST_beg_obj_create_id_given: such id already exists: "},
    {-103, "OBJST_ERR_OBJECT_EXISTS: not in use"},
    {-104, "version number in the file header is not correct: the database must be converted "
           "to upper version by using suitable conversion program"},
    {-105, "the caller tries to do fetch when it is not allowed"},
    {-106, "the caller tries to do modify when modify is active, or commit_transaction before "
           "commit_object"},
    {-107, "append data or commit transaction called when modify is not active"},
    {-108, "OBJST_ERR:NOT_ALLOWED_IN_FETCH: not in use"},
    {-109, "the number of an attachment must be between 0 and 127"},
    {-110, "OBJST_move_to_attachment: the given attachment exists and parameter "
           "'delete_if_exists'==FALSE"},
    {-111, "wanted attachment was not found"},
    {-112, "OBJST_ERR_TIME_OUT: not in use"},
    {-113, "OBJST_ERR_ILL_ATT_ACTION: not in use"},
    {-114, "unable to get memory with 'malloc'"},
    {-115, "OBJST_open(_first): parameter 'hobjst' must be NULL (for safety)"},
    {-116, "parameter 'hobjst' is not correct in some OBJST-call"},
    {-117, "Append data: size of data is too big"},
    {-118, "OBJST_commit_transaction: modify has been started but append data has not been "
           "called"},
    {-119, "OBJST_begin_transaction_exclu called, but transaction is already active"},
    {-120, "OBJST_commit_transaction (or OBJST_attachment_indexes or...) called without "
           "previous 'begin_transaction'"},
    {-121, "some modify operation called when transaction has been started with "
           "'begin_transaction_fetch'"},
    {-122, "OBJST_attachment_indexes or OBJST_get_attachment_handle or...: allowed only "
           "during fetch"},
    {-123, "wanted operation allowed only during modify"},
    {-124, "too many attachment changes during one transaction (max = 130)"},
    {-125, "trying to change or delete attachment which has already been changed or deleted "
           "during this transaction"},
    {-126, "too many objects during one transaction (max = 1820)"},
    {-127, "internal program error"},
    {-128, "OBJST_append_data: modify has not been started or parameter 'last' or 'index' is "
           "wrong"},
    {-129, "OBJST_append_data: parameter 'index' is not correct"},
    {-130, "OBJST_append_data: deletion not allowed during 'create_new'"},
    {-131, "database has been corrupted: length of data is zero"},
    {-132, "OBJST_append_data: some error has happened, only 'cancel_object' is allowed"},
    {-133, "OBJST_append_data has been called, although in the previous OBJST_append_data the "
           "parameter 'last' was TRUE"},
    {-134, "OBJST_commit_object: 'OBJST_append_data' with 'last'=TRUE has not been called"},
    {-135, "OBJST_create: parameter error: some name is too long"},
    {-136, "create_new_object: length of the ID (which should contain node and type) is not "
           "correct"},
    {-137, "Database can not be used before recovery (uncompleted write transaction or "
           "OBJIX-file of OBJST has been corrupted"},
    {-138, "OBJST_create: parameter 'nb_of_att_subdirs' <=0"},
    {-139, "OBJST_commit_transaction: commit has been changed to cancel, because some "
           "operation during the commit failed"},
    {-140, "OBJST_open(_first): not possible to get or create data segment, which is used to "
           "store information of requested operations during one transaction"},
    {-141, "error happened when the program tried to copy the original data file to the "
           "backup file "},
    {-142, "seek to the backup file and to the original file did not give the same result "},
    {-143, "deletion: the object has already been deleted during the same transaction  "},
    {-144, "commit transaction: data consumer function did not accept the data "},
    {-145, "MODIFY_CREATE_NEW_ID_GIVEN: given id has been reserved by "
           "other'MODIFY_CREATE_NEWs during the same transaction "},
    {-146, "not possible to create segment for information of changed attachments "},
    {-147, "not possible to create segment for information of changed attachments "},
    {-148, "open_file: the file to be opened is too old "},
    {-149, "open_file: 'last_local_id' is bigger than the current date allowes "},
    {-150, "open_file: the system clock is not in a correct time "},
};

}  // namespace qv::common
