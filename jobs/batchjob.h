// One file of the batch queue and the queue itself.
#pragma once

#include <QString>
#include <vector>

struct _BatchJob
{
    int number = 0;      // 1-based position in the queue, renumbered after a deletion
    QString mediaPath;   // the media file as chosen
    QString textPath;    // its transcript; empty when it has none
    int percent = 0;     // progress as last reported
    QString status;      // the status text shown in the table
    bool started = false; // a job thread has been started for it
    bool queued = false;  // waiting to run, or running
    int id = 0;          // stable for the job's whole life: reports find their row by it
};

typedef std::vector<_BatchJob> BatchJobList;

// The queue in table order. Changed only on the GUI thread; the batch
// thread works on a copy of its one job.
extern BatchJobList g_vecBatchJobs;
