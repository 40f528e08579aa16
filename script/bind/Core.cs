// Script-side declarations of the engine core that have no host members.
namespace Vantor.Kandu.Core {
    public enum Platform { Unknow = 0, Editor = 1, Android = 2, IOS = 3, Windows = 4, Mac = 5 }
}
