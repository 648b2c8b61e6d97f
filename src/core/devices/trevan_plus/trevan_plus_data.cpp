/*
 * Encodes records and the whole model, and decodes the image, by running the shared visitor walks
 * with an encoder or a decoder.
 */
#include "core/devices/trevan_plus/trevan_plus_data.h"

namespace quirrel {

Bytes AdvCustomStruct::encodeForBle() const
{
    Bytes out(static_cast<std::size_t>(size), 0);
    // Base 0 makes offsets relative to the record, so the buffer holds exactly its size in bytes.
    visitAdvCustom(*this, 0, TrvImageEncoder{out});
    return out;
}

Bytes MixKeyStruct::encodeForBle() const
{
    Bytes out(static_cast<std::size_t>(size), 0);
    visitMixKey(*this, 0, TrvImageEncoder{out});
    return out;
}

TrvpModel::TrvpModel()
{
    setData(Bytes(L::imageSize, 0));
}

bool TrvpModel::setData(const Bytes& bytes)
{
    if (bytes.size() != static_cast<std::size_t>(L::imageSize))
        return false;
    visitTrevanPlusImage(*this, TrvImageDecoder{bytes});
    return true;
}

Bytes TrvpModel::exportData() const
{
    Bytes out(static_cast<std::size_t>(L::imageSize), 0);
    visitTrevanPlusImage(*this, TrvImageEncoder{out});
    return out;
}

} // namespace quirrel
