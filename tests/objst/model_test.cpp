// Random transactions, done to a store and to a map.
#include <random>
#include <set>

#include "objid/id_format.h"
#include "objst/segments.h"
#include "objst/store_test.h"

namespace qv::test {
namespace {

// Work is noted in a pending first and reaches committed_ only through apply, after the store has
// committed; a cancel just drops it. So committed_ is what a fetch must find at any time, even
// within a transaction.
class model : public on_new_store, public testing::WithParamInterface<unsigned> {
protected:
    // What a transaction has done so far. An attachment without content is one to delete.
    struct pending {
        content objects;
        std::map<std::string, std::map<int, std::optional<std::string>>> attachments;
        // Keeps a transaction from deleting an object twice, which the store refuses with
        // OBJST_ERR_ALREADY_DELETED.
        std::set<std::string> deleted;
        std::uint32_t created = 0;
    };

    unsigned below(std::size_t limit) { return random_() % limit; }
    bool one_in(unsigned cases) { return below(cases) == 0; }

    std::string some_data(std::size_t length) {
        std::string data(length, '\0');
        // Fills from the end with growing gaps, so that long data costs few random numbers. The
        // last nine bytes are all set, then every second one for a while, then fewer; the rest
        // stays 0.
        for (std::size_t at = 0; at < length; at += 1 + at / 8)
            data[length - 1 - at] = char(random_());
        return data;
    }

    std::string some_segment() {
        // 4094 is the longest segment the store takes. No length is 0, because empty data is the
        // form of a deletion.
        constexpr std::size_t edges[] = {1, 394, 395, 4093, 4094};
        return some_data(one_in(2) ? edges[below(std::size(edges))] : 1 + below(1000));
    }

    // Returns the text of its id.
    std::string begin_object(pending& work) {
        // With more than three committed objects, below(4) cannot step past the end of the map.
        if (committed_.size() > 3 && !one_in(3)) {
            // Among few, so that an object often comes twice in a transaction.
            const auto& chosen = *std::next(committed_.begin(), below(4));
            const dc_object_id id = dc_id_from_hex(chosen.first.c_str());
            std::uint8_t buffer[OBJST_BUFFER_SIZE];
            std::vector<std::string> old;
            std::int32_t count = -1;
            // The version handed over is the committed one, even if this transaction has already
            // rewritten the object, so it is compared with committed_ and not with work.
            EXPECT_OK(objst::beg_obj_modify_fetch(
                db, id, buffer, &count, [&](auto&, objst_segment& segment, int index, bool last) {
                    old.emplace_back(bytes_text(objst::data_of(segment)));
                    EXPECT_EQ(last, std::size_t(index) + 1 == chosen.second.segments.size());
                    return true;
                }));
            EXPECT_TRUE(old == chosen.second.segments);
            EXPECT_EQ(count, int(chosen.second.attachments.size()));
            return chosen.first;
        }
        dc_object_id id = id_numbered(++given_, 15);
        if (one_in(2)) {
            id.bytes[14] = std::uint8_t(random_());
            EXPECT_OK(OBJST_beg_obj_create_id_given(db, id));
        } else {
            id.length = DC_ID_LOCAL_LENGTH;
            EXPECT_OK(OBJST_beg_obj_create_new(db, &id));
            // Numbers follow on from the last commit: with last_number_ 7 and two created so far,
            // the next is 10. The ids given in the other branch do not count.
            EXPECT_EQ(objid::object_number(id), last_number_ + ++work.created);
        }
        return text_of(id);
    }

    void change_attachment(const std::string& id, pending& work) {
        const int number = int(below(3)) * 60;
        const bool present = committed_.contains(id) && committed_[id].attachments.contains(number);
        auto& changes = work.attachments[id];
        const std::string data = some_data(below(100));
        // A number that already has new content in this transaction is left alone. One marked for
        // deletion gets content by a move only; the delete and the path are for numbers not
        // touched yet.
        if (changes.contains(number) && changes[number])
            return;
        if (changes.contains(number) || one_in(3)) {
            ASSERT_OK(OBJST_move_to_attachment(db, source_file(data).c_str(), number, true));
            changes[number] = data;
        } else if (present && !one_in(3)) {
            ASSERT_OK(OBJST_delete_attachment(db, number));
            changes[number] = std::nullopt;
        } else {
            char path[OBJST_PATH_SIZE];
            ASSERT_OK(OBJST_new_attachment_path(db, number, present, path));
            write_host_file(disk.host(path), data);
            changes[number] = data;
        }
    }

    void write_object(pending& transaction) {
        // The notes are made on a copy, so that a cancelled object leaves no trace in the
        // transaction and its new number is expected again.
        pending work = transaction;
        const std::string id = begin_object(work);
        const bool deletes = committed_.contains(id) && one_in(6) && work.deleted.insert(id).second;
        std::vector<std::string>& segments = (work.objects[id] = {}).segments;
        const int count = deletes || one_in(2) ? 1 : 2 + int(below(one_in(4) ? 100 : 4));
        for (int index = 0; index < count; ++index) {
            // Spread over count segments, this cancels about one object in ten part of the way,
            // whatever its length. The attachment loop below is balanced alike, at one attempt per
            // object on average.
            if (one_in(10 * count)) {
                ASSERT_OK(OBJST_cancel_object(db));
                return;
            }
            if (!deletes)
                segments.push_back(some_segment());
            const byte_view data = deletes ? byte_view() : text_bytes(segments.back());
            ASSERT_OK(objst::append_data(db, data, index + 1 == count, index));
            while (one_in(count + 1))
                change_attachment(id, work);
        }
        if (one_in(6)) {
            ASSERT_OK(OBJST_cancel_object(db));
            return;
        }
        ASSERT_OK(OBJST_commit_object(db));
        transaction = work;
    }

    void apply(pending& work) {
        last_number_ += work.created;
        for (const auto& [id, written] : work.objects) {
            object& kept = committed_[id];
            kept.segments = written.segments;
            for (const auto& [number, data] : work.attachments[id])
                if (data)
                    kept.attachments[number] = *data;
                else
                    kept.attachments.erase(number);
            // Only the last version counts: an object deleted and then written again in one
            // transaction keeps its attachments, while one that ends deleted loses them with its
            // entry.
            if (kept.segments.empty())
                committed_.erase(id);
        }
    }

    void run_transaction() {
        ASSERT_OK(OBJST_begin_transaction_exclu(db));
        const std::string file_before = disk.read(store_path);
        pending work;
        // A failed ASSERT leaves only the helper it stands in, so HasFailure is needed to end the
        // loop.
        for (unsigned objects = below(6); objects > 0 && !HasFailure(); --objects) {
            write_object(work);
            if (one_in(8))
                expect_committed_content();
        }
        if (one_in(5)) {
            ASSERT_OK(OBJST_cancel_transaction(db));
            // A cancelled transaction may leave the file longer, but no byte that was there at its
            // begin may have changed.
            EXPECT_TRUE(disk.read(store_path).starts_with(file_before));
        } else {
            ASSERT_OK(db.commit());
            apply(work);
        }
    }

    void expect_committed_content() {
        content found;
        EXPECT_OK(db.get_all(found));
        EXPECT_TRUE(found == committed_);
    }

    void expect_agreement() {
        ASSERT_OK(OBJST_begin_transaction_fetch(db));
        expect_committed_content();
        ASSERT_OK(db.commit());
        std::size_t files = 0;
        for (const auto& [id, kept] : committed_)
            files += kept.attachments.size();
        EXPECT_EQ(attachment_files().size(), files);
        EXPECT_THAT(disk.list("C:/in"), testing::IsEmpty());
        EXPECT_TRUE(disk.read(mirror_path) == disk.read(store_path));
    }

private:
    std::mt19937 random_{GetParam()};
    content committed_;
    std::uint32_t last_number_ = 0, given_ = 0;
};

TEST_P(model, agrees_with_the_store_and_its_mirror) {
    disk.make_directory("C:/in");
    // The first agreement fails unless opening with a mirror gets rid of all this filler, its
    // length included.
    disk.write(mirror_path, std::string(600000, 'm'));
    for (int round = 0; round < 50 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        // Rounds 0, 17 and 34 reopen the store, the first of them to turn the mirror on. The model
        // is kept, so what was committed must survive the close.
        if (round % 17 == 0) {
            ASSERT_OK(db.close());
            ASSERT_OK(db.open_first(true));
        }
        run_transaction();
        expect_agreement();
    }
    EXPECT_GT(disk.read(store_path).size(), 1024u + 0x80000) << "the file has grown";
}

INSTANTIATE_TEST_SUITE_P(seed, model, testing::Range(1u, 5u));

}  // namespace
}  // namespace qv::test
