// Script-side declarations of the resource layer that have no host members.
namespace Vantor.Kandu.Res {
    // Where a resource manager's assets come from (a host source).
    public interface IAssetSource { }
}

namespace Vantor.Kandu.Audio {
    public partial class AudioManager {
        public const int MaxChannelCount = 8;
    }
}
