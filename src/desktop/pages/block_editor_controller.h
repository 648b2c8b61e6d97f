#pragma once

#include "desktop/pages/editor_page_controller.h"

namespace quirrel {

// How a page whose device holds a global block and a user block follows the device.
enum class PollKind {
    Global,                       // re-read the global block
    GlobalAndKeyBytes,            // and the first user bytes, decoded on their own
    GlobalThenUserOnPresetChange, // and the whole user block when the preset byte changed
};

// The constants of a page with a global block at area 4 and a user block at area 5.
struct EditorModel : EditorPageSetup {
    int globalSize = 0;
    int userSize = 0;
    PollKind poll = PollKind::Global;
    int keyBytes = 0; // GlobalAndKeyBytes: how many user bytes the poll re-reads
};

// The editor life cycle over the two blocks: the load reads both, the poll follows them as the
// model says, an import or a reset re-reads the user block (and the global block where the
// factory image says so). A model's page derives from it and decodes into its records.
class BlockEditorController : public EditorPageController {
    Q_OBJECT
public:
    BlockEditorController(EditorModel model, MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                          QObject* parent = nullptr);

    const EditorModel& model() const { return m_model; }

protected:
    virtual void decodeGlobal(const Bytes& bytes) = 0;
    virtual void decodeUser(const Bytes& bytes) = 0;
    virtual void decodeKeyBytes(const Bytes&) {}
    // The raw current-preset value, for the poll that re-reads the presets when it changes.
    virtual std::int64_t presetValue() const { return 0; }

    QCoro::Task<std::optional<QString>> loadModel() override;
    QCoro::Task<bool> pollModel() override;
    QCoro::Task<void> reread(std::optional<int> unit, std::vector<WrittenBytes> written) override;
    void writeFailed(int area) override;

private:
    QCoro::Task<bool> pollKeyBytes();
    void acceptGlobal(const Bytes& bytes);
    void acceptUser(const Bytes& bytes);
    Bytes keySlice(const Bytes& user) const;

    EditorModel m_model;
    std::optional<Bytes> m_lastGlobal;
    std::optional<Bytes> m_lastKeyBytes;
    // The blocks as last read or written, so a failed re-read can still show what was written.
    Bytes m_globalImage;
    Bytes m_userImage;
};

} // namespace quirrel
