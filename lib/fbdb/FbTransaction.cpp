/*
 * Starts and ends one engine transaction, with handle_ set exactly while it is active. Queries
 * register their open cursors here, and commit, rollback and forget() close them first. The object
 * enters itself in the database's set for its whole life, so the database must outlive it.
 */
#include "FbTransaction.h"

#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbStatus.h"

namespace fbdb {

FbTransaction::FbTransaction(FbDatabase &db, Kind kind) : db_(db), kind_(kind) {
  db_.transactions_.insert(this);
}

FbTransaction::~FbTransaction() {
  if (handle_) {
    try {
      rollback();
    } catch (...) {
      forget();
    }
  }
  db_.transactions_.erase(this);
}

void FbTransaction::start() {
  if (handle_)
    throw FbError("transaction already active");
  db_.connect();
  static const unsigned char kWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                         isc_tpb_nowait};
  static const unsigned char kRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_nowait};
  const unsigned char *tpb = kind_ == Kind::Write ? kWrite : kRead;
  unsigned len = kind_ == Kind::Write ? sizeof kWrite : sizeof kRead;
  handle_ = FbCall([&] {
    FbStatus st;
    return db_.attachment()->startTransaction(&st, len, tpb);
  });
}

void FbTransaction::commit() {
  if (!handle_)
    throw FbError("transaction not active");
  closeCursors();
  // A failed commit throws before handle_ is cleared, so the transaction stays active and can
  // still be rolled back.
  FbCall([&] {
    FbStatus st;
    handle_->commit(&st); // releases the interface on success
  });
  handle_ = nullptr;
}

void FbTransaction::rollback() {
  if (!handle_)
    throw FbError("transaction not active");
  closeCursors();
  try {
    FbCall([&] {
      FbStatus st;
      handle_->rollback(&st);
    });
  } catch (...) {
    // After a failed rollback the handle is given up, so the object is inactive either way.
    forget();
    throw;
  }
  handle_ = nullptr;
}

void FbTransaction::closeCursors() {
  while (!cursors_.empty())
    (*cursors_.begin())->close(); // removes itself
}

void FbTransaction::forget() {
  closeCursors();
  if (handle_)
    handle_->release();
  handle_ = nullptr;
}

} // namespace fbdb
