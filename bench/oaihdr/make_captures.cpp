// Writes the benchmark's two captures of the same IEEE 802.15.4 frames:
// one as EtherType 0xFFF1 behind the adapter header (both 802.15.4 layouts,
// alternating), one as plain EtherType 0x809A without it.
//   make_captures <frames> <oaihdr.pcap> <plain.pcap>
#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct DumpFile {
    std::unique_ptr<pcap_t, void (*)(pcap_t*)> dead{pcap_open_dead(DLT_EN10MB, 65536), pcap_close};
    std::unique_ptr<pcap_dumper_t, void (*)(pcap_dumper_t*)> dumper{nullptr, pcap_dump_close};

    explicit DumpFile(const char* path)
    {
        if (dead)
            dumper.reset(pcap_dump_open(dead.get(), path));
    }
    void Write(const Bytes& frame, long index)
    {
        pcap_pkthdr header{};
        header.ts.tv_sec = 1700000000 + index / 1000;
        header.ts.tv_usec = (index % 1000) * 1000;
        header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
        pcap_dump(reinterpret_cast<u_char*>(dumper.get()), &header, frame.data());
    }
};

uint16_t Fcs(const Bytes& data)
{
    uint16_t crc = 0;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return crc;
}

// A data frame with short addresses; its payload starts with 0x00 (not a
// LoWPAN frame), so wpan shows it as data in both captures alike.
Bytes RadioFrame(std::mt19937& random, long index)
{
    Bytes frame = {0x41, 0x88, static_cast<uint8_t>(index), 0x34, 0x12, 0xFF, 0xFF,
                   static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index >> 16), 0x00};
    const int payload = 8 + static_cast<int>(random() % 80);
    for (int i = 0; i < payload; ++i)
        frame.push_back(static_cast<uint8_t>(random()));
    const uint16_t fcs = Fcs(frame);
    frame.push_back(static_cast<uint8_t>(fcs));
    frame.push_back(static_cast<uint8_t>(fcs >> 8));
    return frame;
}

Bytes AdapterHeader(std::mt19937& random, long index)
{
    Bytes header;
    const uint8_t channel = static_cast<uint8_t>(11 + index % 16);
    const uint8_t lqi = static_cast<uint8_t>(random());
    if (index % 2 == 0) {
        header = {0x00, channel, lqi};
    } else {
        header = {0x01, channel, 0xFD, 0x0D, lqi};
    }
    const uint64_t micros = static_cast<uint64_t>(index) * 1000;
    header.insert(header.end(), {12, 30, 45});
    for (int i = 0; i < 5; ++i)
        header.push_back(static_cast<uint8_t>(micros >> (8 * i)));
    return header;
}

Bytes Ethernet(uint16_t etherType, const Bytes& a, const Bytes& b = {})
{
    Bytes frame = {0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02,
                   static_cast<uint8_t>(etherType >> 8), static_cast<uint8_t>(etherType)};
    frame.insert(frame.end(), a.begin(), a.end());
    frame.insert(frame.end(), b.begin(), b.end());
    return frame;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <frames> <oaihdr.pcap> <plain.pcap>\n", argv[0]);
        return 2;
    }
    const long frames = std::strtol(argv[1], nullptr, 10);
    DumpFile withHeader(argv[2]);
    DumpFile plain(argv[3]);
    if (frames <= 0 || !withHeader.dumper || !plain.dumper) {
        std::fprintf(stderr, "cannot write the captures\n");
        return 1;
    }
    std::mt19937 random(20240601);
    for (long i = 0; i < frames; ++i) {
        const Bytes radio = RadioFrame(random, i);
        withHeader.Write(Ethernet(0xFFF1, AdapterHeader(random, i), radio), i);
        plain.Write(Ethernet(0x809A, radio), i);
    }
    return 0;
}
