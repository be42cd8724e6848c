/*
 * Defines the program's one batch queue, which starts out empty.
 */
#include "jobs/batchjob.h"

BatchJobList g_vecBatchJobs;
